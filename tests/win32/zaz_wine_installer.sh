#!/bin/bash
# The installer under Wine: made with CPack's NSIS generator from the build, installed
# silently (/S): zaz.exe and zaz.scr under Program Files, zaz.scr in the system folder, zaz
# the screen saver (SCRNSAVE.EXE, ScreenSaveActive) and an Uninstall entry; then uninstalled
# silently: every file gone, the entry gone, the two values as they were before.
#   zaz_wine_installer.sh BUILD_DIR WORK_DIR
set -uo pipefail
source "$(dirname "$0")/wine_x.sh"
require_tools wine makensis cpack
build=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$PWD" >cpack.log 2>&1 ||
  fail "no installer: $(tail -3 cpack.log)"
setup=$(ls "$PWD"/zaz-*-setup.exe 2>/dev/null | head -1)
[ -n "$setup" ] || fail "cpack made no zaz-*-setup.exe"
echo "made $(basename "$setup")"

start_xvfb 1024x768 || fail "no X server"
own_state=""
if [ -z "${ZAZ_WINE_STATE:-}" ]; then
  own_state=$PWD/wine-prefix.path
  "$wine_run" --setup "$own_state" || fail "no Wine prefix"
  export ZAZ_WINE_STATE=$own_state
fi
run_saver="" run_active=""
finish() {
  if [ -n "$run_saver" ]; then
    restore SCRNSAVE.EXE "$run_saver"
    restore ScreenSaveActive "$run_active"
  fi
  [ -n "$own_state" ] && "$wine_run" --cleanup "$own_state"
  stop_xvfb
}
trap finish EXIT
prefix=$(cat "$ZAZ_WINE_STATE")
drive=$prefix/drive_c

# A value of HKCU\Control Panel\Desktop as `reg query` gives it, or "(none)".
value() {
  local line
  line=$("$wine_run" reg query 'HKCU\Control Panel\Desktop' /v "$1" 2>/dev/null | tr -d '\r' |
    grep -i "^ *$1 ")
  [ -n "$line" ] && echo "${line#*REG_SZ}" | sed 's/^ *//' || echo "(none)"
}
uninstall_entry() {
  "$wine_run" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zaz' 2>/dev/null |
    tr -d '\r' | grep -i "UninstallString"
}
# Every file of the prefix but Wine's own bookkeeping, for the comparison after.
files() { (cd "$drive" && find . -path ./users -prune -o -type f -print | grep -v '\.log$' | sort); }

# A screen saver chosen before and its state, or none, for the uninstaller to put back; the
# run's own values come back at the end.
run_saver=$(value SCRNSAVE.EXE) run_active=$(value ScreenSaveActive)
restore() {
  local name=$1 was=$2
  if [ "$was" = "(none)" ]; then
    "$wine_run" reg delete 'HKCU\Control Panel\Desktop' /v "$name" /f >/dev/null 2>&1
  else
    "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v "$name" /d "$was" /f >/dev/null
  fi
}
# One install and uninstall over the values given ("(none)": not there).
round() {
  restore SCRNSAVE.EXE "$1"
  restore ScreenSaveActive "$2"
  saver_before=$(value SCRNSAVE.EXE) active_before=$(value ScreenSaveActive)
  files >files-before.txt

  "$wine_run" "$setup" /S >setup.log 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "the silent install ended with status $status"
  for f in "windows/system32/zaz.scr" "Program Files/zaz/bin/zaz.scr" "Program Files/zaz/bin/zaz.exe" \
    "Program Files/zaz/Uninstall.exe"; do
    [ -f "$drive/$f" ] || fail "not installed: C:/$f"
  done
  cmp -s "$drive/windows/system32/zaz.scr" "$build/zaz.scr" || fail "system32's zaz.scr is not the one built"
  saver=$(value SCRNSAVE.EXE) active=$(value ScreenSaveActive)
  [ "${saver,,}" = 'c:\windows\system32\zaz.scr' ] || fail "SCRNSAVE.EXE is \"$saver\" after the install"
  [ "$active" = 1 ] || fail "ScreenSaveActive is \"$active\" after the install"
  uninstall_entry >/dev/null || fail "no Uninstall entry"
  echo "installed: zaz.scr in system32, SCRNSAVE.EXE \"$saver\", ScreenSaveActive $active"

  # The uninstaller copies itself away and runs from there: the files going is its end.
  "$wine_run" 'C:\Program Files\zaz\Uninstall.exe' /S >uninstall.log 2>&1
  for _ in $(seq 100); do
    [ -e "$drive/Program Files/zaz" ] || [ -e "$drive/windows/system32/zaz.scr" ] || break
    sleep 0.2
  done
  [ -e "$drive/windows/system32/zaz.scr" ] && fail "system32's zaz.scr is left"
  [ -e "$drive/Program Files/zaz" ] && fail "C:/Program Files/zaz is left: $(ls -R "$drive/Program Files/zaz")"
  uninstall_entry >/dev/null && fail "the Uninstall entry is left"
  saver=$(value SCRNSAVE.EXE) active=$(value ScreenSaveActive)
  [ "$saver" = "$saver_before" ] || fail "SCRNSAVE.EXE is \"$saver\", not \"$saver_before\" as before"
  [ "$active" = "$active_before" ] || fail "ScreenSaveActive is \"$active\", not \"$active_before\""
  "$wine_run" reg query 'HKCU\Software\zaz' >/dev/null 2>&1 && fail "HKCU\\Software\\zaz is left"
  files >files-after.txt
  diff files-before.txt files-after.txt >files.diff || fail "files differ after the uninstall: $(cat files.diff)"
  echo "uninstalled: every file gone, SCRNSAVE.EXE \"$saver\" and ScreenSaveActive $active as before"
}
round 'C:\windows\system32\other.scr' 0
round "(none)" "(none)"
exit 0
