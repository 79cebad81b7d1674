#!/bin/bash
# zaz.exe end to end under Wine: a 1920x1080 virtual desktop on a private Xvfb, a patterned
# wallpaper and Notepad open. The banner appears near (600, 500); the saucer flies with the
# wallpaper showing through its white key; a pointer move of more than 50 pixels ends the
# program with status 0; and the screen is as it was but for the banner and the leftward
# legs' starting cells.   zaz_wine_e2e.sh ZAZ.EXE WORK_DIR
set -uo pipefail
source "$(dirname "$0")/wine_x.sh"
zaz=$1
work=$2
mkdir -p "$work"
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  cat zaz.log 2>/dev/null >&2
  exit 1
}
shot() { xwd -root -silent | convert xwd:- "$1"; }
# Pixels that differ between two pictures, outside the rectangles given ("x0,y0 x1,y1").
differing() {
  local a=$1 b=$2
  shift 2
  local masks=()
  for r in "$@"; do masks+=(-draw "rectangle $r"); done
  convert "$a" "$b" -compose difference -composite -colorspace gray -threshold 0 \
    -fill black "${masks[@]}" -format "%[fx:round(mean*w*h)] %@" info: 2>/dev/null
}
# The box around the changed pixels that form areas of some size (the saucer), away from
# the masked rectangles: specks and thin lines (a caret blinking) are left out.
changed_area() {
  local a=$1 b=$2
  shift 2
  local masks=()
  for r in "$@"; do masks+=(-draw "rectangle $r"); done
  convert "$a" "$b" -compose difference -composite -colorspace gray -threshold 0 \
    -fill black "${masks[@]}" -morphology Open Square:3 -format "%[fx:round(mean*w*h)] %@" info:
}
# White pixels in a w x h + x + y crop.
whites() {
  convert "$1" -crop "$2" +repage -fill black +opaque white -colorspace gray \
    -format "%[fx:round(mean*w*h)]" info:
}

start_xvfb 1920x1080 || fail "no X server"
trap 'kill $zaz_pid $notepad_pid 2>/dev/null; stop_xvfb' EXIT
zaz_pid="" notepad_pid=""

# A wallpaper with no white in it, so every pixel the key should fill shows.
convert -size 1920x1080 -seed 7 plasma:'#304060-#905030' -level 0,85% BMP3:wallpaper.bmp
use_virtual_desktop zaz 1920x1080 "$PWD/wallpaper.bmp" "$(basename "$zaz")" notepad.exe
# Notepad on the right, clear of the banner, where the saucer's later legs cross it.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Notepad]\r\n%s\r\n%s\r\n%s\r\n%s\r\n' \
  '"iWindowPosX"=dword:00000460' '"iWindowPosY"=dword:00000050' \
  '"iWindowPosDX"=dword:00000320' '"iWindowPosDY"=dword:00000258' >notepad.reg
"$wine_run" regedit /S "Z:${PWD//\//\\}\\notepad.reg"
# Notepad and the wallpaper, both on the screen, before zaz starts. Wine sometimes gives the
# first program a desktop of its own that never shows the wallpaper: that set-up is made
# again, up to three times.
pixel() { convert "$1" -crop 1x1+"$2"+"$3" -format "%[hex:u.p{0,0}]" info:; }
ready=""
for _ in 1 2 3; do
  "$wine_run" notepad >notepad.log 2>&1 &
  notepad_pid=$!
  for _ in $(seq 60); do
    xdotool search --onlyvisible --name "Notepad" >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 2
  xdotool mousemove 1200 300
  sleep 0.5
  shot before.png
  if [ "$(pixel before.png 100 100)" = "$(pixel wallpaper.bmp 100 100)" ] &&
    [ "$(pixel before.png 1500 400)" = "FFFFFF" ]; then
    ready=1
    break
  fi
  "$wine_run" taskkill /F /IM notepad.exe >/dev/null 2>&1
  sleep 2
done
[ -n "$ready" ] || fail "no desktop with the wallpaper and Notepad on it"

"$wine_run" "$zaz" >zaz.log 2>&1 &
zaz_pid=$!

# The banner: white glyphs near (600, 500), nothing else on the screen changed yet.
banner="590,490 830,545"
banner_seen=""
for _ in $(seq 60); do
  sleep 0.5
  shot banner.png
  [ "$(whites banner.png 240x55+590+490)" -gt 20 ] && { banner_seen=1; break; }
done
[ -n "$banner_seen" ] || fail "no banner near (600, 500)"
read -r count bbox <<<"$(convert before.png banner.png -compose difference -composite \
  -colorspace gray -threshold 0 -crop 240x55+590+490 +repage -format "%[fx:round(mean*w*h)] %@" info:)"
echo "banner: $count pixels changed, within $bbox of (590, 490)"

# The saucer in flight: one cell of changed pixels outside the banner, none of them white,
# and the wallpaper showing through the key.
flying=""
for _ in $(seq 40); do
  sleep 0.5
  shot flight.png
  read -r count bbox <<<"$(changed_area before.png flight.png "$banner")"
  [ "$count" -gt 200 ] && { flying=1; break; }
done
[ -n "$flying" ] || fail "no saucer flying"
echo "saucer: $count pixels changed in $bbox"
w=${bbox%%x*} rest=${bbox#*x}
h=${rest%%+*}
[ "$w" -le 80 ] && [ "$h" -le 68 ] || fail "the changed area $bbox is larger than a saucer's cell"
[ "$count" -lt $((w * h)) ] || fail "no wallpaper shows through the saucer's key in $bbox"
[ "$(whites flight.png "$bbox")" -eq 0 ] || fail "white key pixels shown in $bbox"

# A pointer move of more than 50 pixels ends it, at the end of the leg in flight.
xdotool mousemove 1300 420
status=""
for _ in $(seq 120); do
  if ! kill -0 "$zaz_pid" 2>/dev/null; then
    wait "$zaz_pid"
    status=$?
    break
  fi
  sleep 0.5
done
[ -n "$status" ] || fail "zaz.exe still running 60 s after the pointer moved"
zaz_pid=""
[ "$status" -eq 0 ] || fail "zaz.exe ended with status $status"
sleep 1
xdotool mousemove 1200 300  # the pointer where it was for the picture before
sleep 0.5
shot after.png

# The screen as it was, but for the banner and the band where leftward legs start.
read -r count bbox <<<"$(differing before.png after.png "$banner" "0,895 1919,970")"
[ "$count" -eq 0 ] || fail "$count pixels changed after the end, within $bbox"
echo "after the end: the desktop as it was, but for the banner"
exit 0
