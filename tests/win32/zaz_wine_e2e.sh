#!/bin/bash
# zaz.exe end to end under Wine: a 1920x1080 virtual desktop on a private Xvfb, a patterned
# wallpaper and Notepad open. The banner appears near (600, 500); the saucer flies with the
# wallpaper showing through its white key; the ending ends the program with status 0; and
# the screen is as it was but for the banner and the leftward legs' starting cells.
#   zaz_wine_e2e.sh ZAZ.EXE WORK_DIR [ENDING [PATH COLOUR_WINDOW.EXE]]
# ENDING: "pointer" (the default), a pointer move of more than 50 pixels, which ends it at
# the end of the leg in flight; "taskkill", taskkill /IM zaz.exe without /F, the system's
# close command, which ends it within a step or two.
# PATH: "screen" (the default), zaz.exe drawing on the screen DC; "layered", on the layered
# overlay (ZAZ_DESKTOP), over a window of COLOUR_WINDOW.EXE where the saucer flies. Once
# the saucer is seen over it, the window changes its colour: from then on no pixel of the
# old colour shows there (the desktop stays live under the saucer and after each leg), the
# pointer ending is a click at the saucer's place, which the window gets, and after the end
# the screen is as it was, banner and starting cells gone, the window in its new colour.
# ZAZ_E2E_ARGS, where set, is the program's command line (zaz.scr /s flies as zaz.exe does).
# "live", on the screen DC over a window of COLOUR_WINDOW.EXE that keeps its change to
# itself: it shows its new colour only where it is asked to paint again. Each leg that has
# put its box back asks the windows there to repaint, all but the banner's text: after the
# end the window shows its new colour wherever a box flown after the change lay over it, and
# the banner's letters as they were drawn.
set -uo pipefail
source "$(dirname "$0")/wine_x.sh"
require_tools xwd convert xdotool wine
zaz=$(realpath "$1")
work=$2
ending=${3:-pointer}
path=${4:-screen}
case "$ending" in pointer | taskkill) ;; *)
  echo "unknown ending: $ending" >&2
  exit 2
  ;;
esac
case "$path" in screen) ;; layered | live) colour_window=$(realpath "$5") ;; *)
  echo "unknown path: $path" >&2
  exit 2
  ;;
esac
export ZAZ_DESKTOP=$path
[ "$path" = live ] && export ZAZ_DESKTOP=screen
# The colour window: under the whole play area and the banner, above the band where leftward
# legs start (whose starting cells keep what they drew), clear of Notepad and of the
# wallpaper's sample. Its colours are in none of the saucer's frames, nor white.
window_rect="0,0 1099,889" window_geometry="1100x890+0+0"
first=20A040 second=C02080
wall_at="100 100"
[ "$path" != screen ] && wall_at="1500 900"
mkdir -p "$work"
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  cat zaz.log 2>/dev/null >&2
  exit 1
}
shot() { xwd -root -silent | convert xwd:- "$1"; }
# Pixels that differ between two pictures, outside the rectangles given ("x0,y0 x1,y1"):
# their count and the box around them. With --areas, only those that form areas of some
# size (the saucer): specks and thin lines (a caret blinking) are left out.
differing() {
  local areas=()
  if [ "$1" = --areas ]; then
    areas=(-morphology Open Square:3)
    shift
  fi
  local a=$1 b=$2
  shift 2
  local masks=()
  for r in "$@"; do masks+=(-draw "rectangle $r"); done
  convert "$a" "$b" -compose difference -composite -colorspace gray -threshold 0 \
    -fill black "${masks[@]}" "${areas[@]}" -format "%[fx:round(mean*w*h)] %@" info: 2>/dev/null
}
# White pixels in a w x h + x + y crop.
whites() {
  convert "$1" -crop "$2" +repage -fill black +opaque white -colorspace gray \
    -format "%[fx:round(mean*w*h)]" info:
}

start_xvfb 1920x1080 || fail "no X server"
# A prefix of its own when not run by ctest, which gives the run's prefix.
own_state=""
if [ -z "${ZAZ_WINE_STATE:-}" ]; then
  own_state=$PWD/wine-prefix.path
  "$wine_run" --setup "$own_state" || fail "no Wine prefix"
  export ZAZ_WINE_STATE=$own_state
fi
zaz_pid="" desktop_pid="" colour_pid=""
# Notepad, the colour window and their desktop go with the test, so that the prefix is left
# as it was found.
end_desktop() {
  [ -n "$desktop_pid" ] || return 0
  if [ -n "$colour_pid" ]; then
    "$wine_run" taskkill /F /IM "$(basename "$colour_window")" >/dev/null 2>&1
    wait "$colour_pid" 2>/dev/null
    colour_pid=""
  fi
  "$wine_run" taskkill /F /IM notepad.exe >/dev/null 2>&1
  for _ in $(seq 40); do
    kill -0 "$desktop_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill "$desktop_pid" 2>/dev/null
  desktop_pid=""
}
finish() {
  [ -n "$zaz_pid" ] && kill "$zaz_pid" 2>/dev/null
  end_desktop
  [ -n "$own_state" ] && "$wine_run" --cleanup "$own_state"
  stop_xvfb
}
trap finish EXIT

# A wallpaper with no white in it, so every pixel the key should fill shows.
convert -size 1920x1080 -seed 7 plasma:'#304060-#905030' -level 0,85% BMP3:wallpaper.bmp
# Notepad on the right, clear of the banner, where the saucer's later legs cross it.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Notepad]\r\n%s\r\n%s\r\n%s\r\n%s\r\n' \
  '"iWindowPosX"=dword:00000460' '"iWindowPosY"=dword:00000050' \
  '"iWindowPosDX"=dword:00000320' '"iWindowPosDY"=dword:00000258' >notepad.reg
"$wine_run" regedit /S "Z:${PWD//\//\\}\\notepad.reg"

# The desktop first, with Notepad in it: explorer makes the virtual desktop and starts
# Notepad inside it, so Notepad cannot land in a desktop of its own. zaz.exe then joins
# that desktop by its name.
# The screen is ready when it shows the wallpaper and Notepad's white page, and what still
# changes by itself over five pictures (more than one blink of Notepad's caret) is no more
# than a caret: that box is left out of the comparisons after. A set-up that is not ready
# within 30 s is undone and made again, under a new desktop name, up to three times;
# nothing about zaz is checked before it is ready, and every check is made once.
# True where the box WxH+X+Y is no more than a caret, inside Notepad's page. The colour
# window takes the focus from Notepad while zaz flies; once it and zaz are gone, Notepad may
# have it again and show its caret, which it did not in the pictures taken before.
notepad_caret() {
  local w=${1%%x*} rest=${1#*x}
  local h=${rest%%+*} at=${rest#*+}
  local x=${at%%+*} y=${at#*+}
  [ "$w" -le 4 ] && [ "$h" -le 30 ] && [ "$x" -ge 1120 ] && [ "$x" -lt 1920 ] &&
    [ "$y" -ge 80 ] && [ "$y" -lt 680 ]
}
pixel() { convert "$1" -crop 1x1+"$2"+"$3" -format "%[hex:u.p{0,0}]" info:; }
# Sets `quiet` to the rectangle that changed among the pictures of the ready desktop (none
# if nothing did); fails if it is larger than a caret.
own_motion() {
  local count bbox
  shot motion-0.png
  convert motion-0.png motion-0.png -compose difference -composite motion.png
  for k in 1 2 3 4; do
    sleep 0.3
    shot "motion-$k.png"
    convert motion.png \( motion-0.png "motion-$k.png" -compose difference -composite \) \
      -compose lighten -composite motion.png
  done
  read -r count bbox <<<"$(convert motion.png -colorspace gray -threshold 0 \
    -format "%[fx:round(mean*w*h)] %@" info:)"
  quiet=()
  [ "$count" -eq 0 ] && return 0
  local w=${bbox%%x*} rest=${bbox#*x}
  local h=${rest%%+*} at=${rest#*+}
  local x=${at%%+*} y=${at#*+}
  [ "$w" -le 4 ] && [ "$h" -le 30 ] || return 1
  quiet=("$((x - 1)),$((y - 1)) $((x + w)),$((y + h))")
  echo "left out of the comparisons: ${bbox}, which changes by itself (the caret)"
}
# shellcheck disable=SC2086 # two numbers
wall=$(pixel wallpaper.bmp $wall_at)
win=()
[ "$path" != screen ] && win=("$(basename "$colour_window")")
# Windows paths of files here, for the colour window.
here() { echo "Z:${PWD//\//\\}\\$1"; }
rm -f colour.trigger colour.log
ready=""
for attempt in 1 2 3; do
  desktop="zaz-e2e-$$-$attempt"  # a new name: no desktop of an earlier test is reused
  use_virtual_desktop "$desktop" 1920x1080 "$PWD/wallpaper.bmp" "$(basename "$zaz")" "${win[@]}"
  "$wine_run" explorer "/desktop=$desktop,1920x1080" notepad.exe >desktop.log 2>&1 &
  desktop_pid=$!
  xdotool mousemove 1200 300
  for _ in $(seq 30); do
    sleep 1
    shot before.png
    # shellcheck disable=SC2086 # two numbers
    [ "$(pixel before.png $wall_at)" = "$wall" ] && [ "$(pixel before.png 1500 400)" = FFFFFF ] ||
      continue
    if [ "$path" != screen ]; then
      if [ -z "$colour_pid" ]; then
        still=()
        [ "$path" = live ] && still=(still)
        "$wine_run" "$colour_window" 0 0 1100 890 "0x$first" "0x$second" \
          "$(here colour.trigger)" "$(here colour.log)" "${still[@]}" >colour.out 2>&1 &
        colour_pid=$!
      fi
      [ "$(pixel before.png 500 670)" = "$first" ] || continue
    fi
    own_motion && { ready=1; break; }
  done
  [ -n "$ready" ] && break
  echo "set-up $attempt: the desktop not ready in 30 s, made again" >&2
  cp before.png "not-ready-$attempt.png"
  end_desktop
done
[ -n "$ready" ] || fail "no desktop with the wallpaper and Notepad on it"

# shellcheck disable=SC2086 # the arguments, as given
"$wine_run" "$zaz" ${ZAZ_E2E_ARGS:-} >zaz.log 2>&1 &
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
  read -r count bbox <<<"$(differing --areas before.png flight.png "$banner" "${quiet[@]}")"
  [ "$count" -gt 200 ] && { flying=1; break; }
done
[ -n "$flying" ] || fail "no saucer flying"
echo "saucer: $count pixels changed in $bbox"
w=${bbox%%x*} rest=${bbox#*x}
h=${rest%%+*}
[ "$w" -le 80 ] && [ "$h" -le 68 ] || fail "the changed area $bbox is larger than a saucer's cell"
[ "$count" -lt $((w * h)) ] || fail "no wallpaper shows through the saucer's key in $bbox"
[ "$(whites flight.png "$bbox")" -eq 0 ] || fail "white key pixels shown in $bbox"

# Pixels of colour C (RRGGBB) in a w x h + x + y crop.
pixels_of() {
  convert "$1" -crop "$3" +repage -fill black +opaque "#$2" -fill white -opaque "#$2" \
    -colorspace gray -format "%[fx:round(mean*w*h)]" info:
}
# The middle of the saucer's changed area in a picture against `expected` ("x y"), if that
# lies in the colour window; the band of the leftward legs' starting cells, which stay while
# zaz runs, is left out.
saucer_over_window() {
  local count bbox
  read -r count bbox <<<"$(differing --areas "$expected" "$1" "$banner" "0,895 1919,970" "${quiet[@]}")"
  [ "$count" -gt 200 ] || return 1
  local w=${bbox%%x*} rest=${bbox#*x}
  local h=${rest%%+*} at=${rest#*+}
  local x=$((${at%%+*} + w / 2)) y=$((${at#*+} + h / 2))
  [ "$w" -le 80 ] && [ "$h" -le 68 ] && [ "$x" -ge 10 ] && [ "$x" -le 1089 ] &&
    [ "$y" -ge 10 ] && [ "$y" -le 879 ] || return 1
  echo "$x $y"
}
# Looks up to N times, a quarter of a second apart, until the saucer is over the colour
# window; says where ("x y"), or nothing.
wait_saucer_over_window() {
  local at=""
  for _ in $(seq "$2"); do
    shot "$1"
    at=$(saucer_over_window "$1") && break
    sleep 0.25
  done
  echo "$at"
}
if [ "$path" = layered ]; then
  expected=before.png
  # The saucer over the colour window, then the window's new colour.
  over=$(wait_saucer_over_window over.png 120)
  [ -n "$over" ] || fail "the saucer never flew over the colour window"
  echo "saucer over the colour window at ($over): the window changes its colour"
  touch colour.trigger
  for _ in $(seq 40); do
    grep -q changed colour.log 2>/dev/null && break
    sleep 0.1
  done
  grep -q changed colour.log 2>/dev/null || fail "the colour window did not change its colour"
  convert before.png -fill "#$second" -draw "rectangle $window_rect" expected.png
  expected=expected.png
  # Over the next eight seconds (past the end of the leg in flight, which is at most 725
  # steps of 10 ms), never a pixel of the old colour: under the saucer the window shows
  # live, and the box put back at the end of the leg is see-through. And the window's new
  # colour shows all around the saucer.
  sleep 0.5
  for k in $(seq 12); do
    shot "live-$k.png"
    old=$(pixels_of "live-$k.png" "$first" "$window_geometry")
    new=$(pixels_of "live-$k.png" "$second" "$window_geometry")
    [ "$old" -eq 0 ] || fail "$old pixels of the old colour in the window ($k of 12: live-$k.png)"
    # All of it but the saucer's cell and the banner (its letters drawn over the old colour).
    [ "$new" -ge $((1100 * 890 - 80 * 68 - 240 * 55)) ] ||
      fail "only $new pixels of the new colour in the window ($k of 12: live-$k.png)"
    kill -0 "$zaz_pid" 2>/dev/null || fail "zaz.exe ended while flying"
    sleep 0.4
  done
  [ "$(whites "live-12.png" 240x55+590+490)" -gt 20 ] || fail "the banner went while zaz flies"
  echo "the colour window live under the overlay: no pixel of its old colour over 8 s"
fi

# The saucer's cell in a picture, from the colour window's part of it ("w h x y", or
# nothing): the pixels of neither of the window's colours, the banner's box left out.
cell_in_window() {
  local count bbox
  read -r count bbox <<<"$(convert "$1" -crop "$window_geometry" +repage \
    -fill black -opaque "#$first" -opaque "#$second" -fill white +opaque black \
    -fill black -draw "rectangle $banner" -morphology Open Square:3 -colorspace gray \
    -format "%[fx:round(mean*w*h)] %@" info: 2>/dev/null)"
  [ "$count" -gt 200 ] || return 1
  local w=${bbox%%x*} rest=${bbox#*x}
  local h=${rest%%+*} at=${rest#*+}
  [ "$w" -le 80 ] && [ "$h" -le 68 ] || return 1
  echo "$w $h ${at%%+*} ${at#*+}"
}
if [ "$path" = live ]; then
  # The banner as drawn, before any leg has flown over it.
  shot banner-drawn.png
  expected=before.png
  over=$(wait_saucer_over_window over.png 120)
  [ -n "$over" ] || fail "the saucer never flew over the colour window"
  echo "saucer over the colour window at ($over): the window changes its colour, unseen"
  touch colour.trigger
  for _ in $(seq 40); do
    grep -q changed colour.log 2>/dev/null && break
    sleep 0.1
  done
  grep -q changed colour.log 2>/dev/null || fail "the colour window did not change its colour"
  # Where the saucer is over the next fifteen seconds, a picture after another.
  cells=()
  end=$((SECONDS + 15))
  k=0
  while [ "$SECONDS" -lt "$end" ]; do
    k=$((k + 1))
    shot "live-$k.png"
    cells+=("$(cell_in_window "live-$k.png" || echo -)")
    kill -0 "$zaz_pid" 2>/dev/null || fail "zaz.exe ended while flying"
  done
  # What the boxes of the legs flown from then on covered for certain, from the cells seen
  # one after the other. A cell that the next one continues to the right at the same height
  # is a rightward leg's or the place where one starts: its box, 1000 x 1000 from where the
  # leg started, at most 549 pixels to the left, covers from that cell to the window's
  # bottom and 300 pixels to its right. A cell between two at the same column, each higher
  # than the one before, is a climb's: its box is the strip of the saucer's columns above it.
  # (A hover's box may be smaller than the saucer, after a climb near the top: left out.)
  covered=()
  for ((j = 0; j + 1 < ${#cells[@]}; j++)); do
    [ "${cells[j]}" != - ] && [ "${cells[j + 1]}" != - ] || continue
    read -r w h x y <<<"${cells[j]}"
    read -r _ _ nx ny <<<"${cells[j + 1]}"
    dx=$((nx - x)) dy=$((ny - y))
    if [ "${dy#-}" -le 3 ] && [ "$dx" -gt 3 ] && [ "$dx" -lt 600 ]; then
      covered+=("$x,$y $((x + 300 > 1099 ? 1099 : x + 300)),889")
    elif ((j > 0)) && [ "${cells[j - 1]}" != - ] && [ "${dx#-}" -le 3 ] && [ "$dy" -lt -3 ] &&
      [ "$y" -ge 50 ]; then
      read -r _ _ px py <<<"${cells[j - 1]}"
      [ "$((x - px))" -ge -3 ] && [ "$((x - px))" -le 3 ] && [ "$((y - py))" -lt -3 ] &&
        covered+=("$x,0 $((x + w - 1)),$((y + h - 1))")
    fi
  done
  echo "cells seen: ${#cells[@]}; boxes known to cover the window: ${#covered[@]}"
  draws=()
  for r in "${covered[@]}"; do draws+=(-draw "rectangle $r"); done
  convert -size "${window_geometry%%+*}" xc:black -fill white "${draws[@]}" covered-all.png
  convert covered-all.png -fill black -draw "rectangle $banner" covered.png
  area=$(convert covered.png -colorspace gray -format "%[fx:round(mean*w*h)]" info:)
  under_banner=$(convert covered-all.png -crop 241x56+590+490 -colorspace gray \
    -format "%[fx:round(mean*w*h)]" info:)
  echo "covered by those boxes: $area pixels of the window; $under_banner of the banner's box"
  [ "$area" -ge 5000 ] || fail "too little of the window seen under the saucer's boxes ($area px)"
fi

if [ "$ending" = pointer ] && [ "$path" = layered ]; then
  # The pointer leaves home with a click at the saucer's place: the click goes through the
  # overlay's windows to the colour window, and zaz ends at the end of the leg.
  at=$(wait_saucer_over_window click.png 240)
  [ -n "$at" ] || fail "the saucer did not come back over the colour window"
  read -r cx cy <<<"$at"
  xdotool mousemove "$cx" "$cy" click 1
  echo "clicked at ($cx, $cy), the saucer's place"
  for _ in $(seq 20); do
    grep -q "^click" colour.log && break
    sleep 0.1
  done
  grep -q "^click $cx $cy\$" colour.log ||
    fail "the click at ($cx, $cy) did not reach the colour window: $(grep click colour.log)"
  give=60
elif [ "$ending" = pointer ]; then
  xdotool mousemove 1300 420
  give=60
else
  # Started in zaz's desktop, as on Windows, where there is one: Wine's taskkill reaches
  # only the windows of its own desktop (from another it says it sent the close and none
  # arrives).
  "$wine_run" explorer "/desktop=$desktop,1920x1080" taskkill /IM "$(basename "$zaz")" \
    >taskkill.log 2>&1
  give=10
fi
status=""
for _ in $(seq $((give * 2))); do
  if ! kill -0 "$zaz_pid" 2>/dev/null; then
    wait "$zaz_pid"
    status=$?
    break
  fi
  sleep 0.5
done
[ -n "$status" ] || fail "zaz.exe still running $give s after the $ending ending"
zaz_pid=""
[ "$status" -eq 0 ] || fail "zaz.exe ended with status $status"
sleep 1
xdotool mousemove 1200 300  # the pointer where it was for the picture before
sleep 0.5
shot after.png

if [ "$path" = layered ]; then
  # Nothing left: what zaz drew went with its windows, and the colour window shows as it is.
  read -r count bbox <<<"$(differing "$expected" after.png "${quiet[@]}")"
  if [ "$count" -ne 0 ] && notepad_caret "$bbox"; then
    echo "left out of the check: $bbox, Notepad's caret, shown once it has the focus again"
    count=0
  fi
  [ "$count" -eq 0 ] || fail "$count pixels changed after the end, within $bbox"
  echo "after the end: the desktop as it is, nothing of zaz left"
  exit 0
fi
if [ "$path" = live ]; then
  # The window shows its new colour wherever those boxes lay (no pixel of the old colour
  # put back there), and the banner is as it was drawn. Elsewhere it may show either colour.
  read -r count bbox <<<"$(convert after.png -crop "$window_geometry" +repage \
    -fill white +opaque "#$second" -fill black -opaque "#$second" covered.png \
    -compose multiply -composite -colorspace gray -format "%[fx:round(mean*w*h)] %@" info:)"
  old=$(convert after.png -crop "$window_geometry" +repage -fill white -opaque "#$first" \
    -fill black +opaque white covered.png -compose multiply -composite -colorspace gray \
    -format "%[fx:round(mean*w*h)]" info:)
  [ "$count" -eq 0 ] ||
    fail "$count of the $area pixels under the boxes not in the new colour ($old of the old), within $bbox"
  echo "after the end: the $area pixels under the boxes in the window's new colour"
  # The banner's letters (all that was not the window's old colour there) as they were
  # drawn, and the box around them the window's own: the same as then, or repainted in the
  # new colour where a box flown after the change lay beside the text. A window's own old
  # pixels painted over the letters break both.
  convert banner-drawn.png after.png -crop 241x56+590+490 +repage -compose difference \
    -composite -colorspace gray -threshold 0 banner-changed.png
  letters=$(convert banner-drawn.png -crop 241x56+590+490 +repage -fill white \
    +opaque "#$first" -fill black -opaque "#$first" banner-changed.png -compose multiply \
    -composite -colorspace gray -format "%[fx:round(mean*w*h)]" info:)
  read -r count bbox <<<"$(convert after.png -crop 241x56+590+490 +repage -fill white \
    +opaque "#$second" -fill black -opaque "#$second" banner-changed.png -compose multiply \
    -composite -colorspace gray -format "%[fx:round(mean*w*h)] %@" info: 2>/dev/null)"
  repainted=$(convert banner-changed.png -colorspace gray -format "%[fx:round(mean*w*h)]" info:)
  [ "$letters" -eq 0 ] || fail "$letters pixels of the banner's letters changed after the end"
  [ "$count" -eq 0 ] ||
    fail "$count pixels of the banner's box changed to other than the new colour, within $bbox"
  [ "$(whites after.png 240x55+590+490)" -gt 20 ] || fail "no banner after the end"
  echo "the banner as it was drawn ($repainted pixels beside its text repainted in the new colour)"
  # The rest of the screen as it was, but for the band where leftward legs start.
  read -r count bbox <<<"$(differing before.png after.png "0,0 1099,889" "0,895 1919,970" "${quiet[@]}")"
  if [ "$count" -ne 0 ] && notepad_caret "$bbox"; then
    echo "left out of the check: $bbox, Notepad's caret, shown once it has the focus again"
    count=0
  fi
  [ "$count" -eq 0 ] || fail "$count pixels changed after the end beside the window, within $bbox"
  exit 0
fi
# The screen as it was, but for the banner and the band where leftward legs start.
read -r count bbox <<<"$(differing before.png after.png "$banner" "0,895 1919,970" "${quiet[@]}")"
[ "$count" -eq 0 ] || fail "$count pixels changed after the end, within $bbox"
echo "after the end: the desktop as it was, but for the banner"
exit 0
