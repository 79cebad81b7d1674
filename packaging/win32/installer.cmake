# `cpack -G NSIS` in the Windows build directory: zaz-<version>-setup.exe. It installs zaz.exe
# and zaz.scr under Program Files, puts zaz.scr where the Screen Saver dialog finds it (the
# system folder; the installer is a 64-bit program, as zaz is, so that is the system's own
# System32 and not a 32-bit program's view of it), asks
# whether to make zaz the screen saver (yes when silent, /S), and adds an Uninstall entry. The
# uninstaller removes every file and puts the screen saver's two values back as they were,
# where zaz is still the one chosen.
set(CPACK_GENERATOR NSIS)
# Under $INSTDIR itself (the Debian package's /usr is not for Windows).
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_PACKAGE_FILE_NAME "zaz-${PROJECT_VERSION}-setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zaz)
set(CPACK_NSIS_PACKAGE_NAME zaz)
set(CPACK_NSIS_DISPLAY_NAME "zaz ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\zaz.exe")
set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/app/zaz.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/app/zaz.ico)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

# The values as they were are kept under HKCU\Software\zaz until the uninstaller puts them
# back ("-" for a value there was none of).
set(desktop "\\\"Control Panel\\\\Desktop\\\"")
string(CONCAT CPACK_NSIS_EXTRA_INSTALL_COMMANDS
  "CopyFiles /SILENT \\\"$INSTDIR\\\\bin\\\\zaz.scr\\\" \\\"$SYSDIR\\\\zaz.scr\\\"\n"
  "MessageBox MB_YESNO|MB_ICONQUESTION \\\"Make zaz your screen saver?\\\" /SD IDYES IDNO zaz_saver_done\n"
  "ClearErrors\n"
  "ReadRegStr $0 HKCU ${desktop} \\\"SCRNSAVE.EXE\\\"\n"
  "IfErrors 0 +2\n"
  "StrCpy $0 \\\"-\\\"\n"
  "ClearErrors\n"
  "ReadRegStr $1 HKCU ${desktop} \\\"ScreenSaveActive\\\"\n"
  "IfErrors 0 +2\n"
  "StrCpy $1 \\\"-\\\"\n"
  "WriteRegStr HKCU \\\"Software\\\\zaz\\\" \\\"PreviousScreenSaver\\\" $0\n"
  "WriteRegStr HKCU \\\"Software\\\\zaz\\\" \\\"PreviousScreenSaveActive\\\" $1\n"
  "WriteRegStr HKCU ${desktop} \\\"SCRNSAVE.EXE\\\" \\\"$SYSDIR\\\\zaz.scr\\\"\n"
  "WriteRegStr HKCU ${desktop} \\\"ScreenSaveActive\\\" \\\"1\\\"\n"
  "zaz_saver_done:\n")
string(CONCAT CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "Delete \\\"$SYSDIR\\\\zaz.scr\\\"\n"
  "ClearErrors\n"
  "ReadRegStr $0 HKCU \\\"Software\\\\zaz\\\" \\\"PreviousScreenSaver\\\"\n"
  "IfErrors zaz_values_done\n"
  "ReadRegStr $1 HKCU \\\"Software\\\\zaz\\\" \\\"PreviousScreenSaveActive\\\"\n"
  "ReadRegStr $2 HKCU ${desktop} \\\"SCRNSAVE.EXE\\\"\n"
  "StrCmp $2 \\\"$SYSDIR\\\\zaz.scr\\\" 0 zaz_values_kept\n"
  "StrCmp $0 \\\"-\\\" 0 +3\n"
  "DeleteRegValue HKCU ${desktop} \\\"SCRNSAVE.EXE\\\"\n"
  "Goto +2\n"
  "WriteRegStr HKCU ${desktop} \\\"SCRNSAVE.EXE\\\" $0\n"
  "StrCmp $1 \\\"-\\\" 0 +3\n"
  "DeleteRegValue HKCU ${desktop} \\\"ScreenSaveActive\\\"\n"
  "Goto +2\n"
  "WriteRegStr HKCU ${desktop} \\\"ScreenSaveActive\\\" $1\n"
  "zaz_values_kept:\n"
  "DeleteRegKey HKCU \\\"Software\\\\zaz\\\"\n"
  "zaz_values_done:\n")
