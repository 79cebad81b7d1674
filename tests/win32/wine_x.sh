# Sourced by the Wine tests that need a screen: a private Xvfb and a Wine virtual desktop
# on it, in the test run's prefix (cmake/wine-run.sh).
wine_run=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/wine-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../require_tools.sh"
require_tools Xvfb
xvfb_pid=""

# start_xvfb WxH: a server on a free display (local sockets only); exports DISPLAY.
start_xvfb() {
  local fd_file
  fd_file=$(mktemp "${TMPDIR:-/tmp}/zaz-xvfb.XXXXXX")
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
  [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start" >&2; return 1; }
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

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
