# Sourced by the Wine tests that need a screen: a private Xvfb and a Wine virtual desktop
# on it, in the test run's prefix (cmake/wine-run.sh).
wine_run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/wine-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../require_tools.sh"
require_tools Xvfb
source "$(dirname "${BASH_SOURCE[0]}")/../fixtures/xvfb.sh"

# use_virtual_desktop NAME WxH WALLPAPER PROGRAM...: the programs named (their file names,
# as zaz.exe) run from now on in a virtual desktop NAME of that size, which shows the
# wallpaper (a .bmp; none if empty). Other programs of the prefix keep their own desktop.
use_virtual_desktop() {
  local name=$1 size=$2 wallpaper=$3 reg
  shift 3
  reg=$(mktemp "${TMPDIR:-/tmp}/zaz-desktop.XXXXXX")
  {
    printf 'REGEDIT4\r\n\r\n'
    for program in "$@"; do
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\Explorer]\r\n"Desktop"="%s"\r\n\r\n' \
        "$program" "$name"
    done
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"%s"="%s"\r\n\r\n' "$name" "$size"
    printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"Wallpaper"="%s"\r\n"TileWallpaper"="0"\r\n"WallpaperStyle"="0"\r\n' \
      "${wallpaper:+Z:${wallpaper//\//\\\\}}"
  } >"$reg"
  "$wine_run" regedit /S "Z:${reg//\//\\}"
  rm -f "$reg"
}
