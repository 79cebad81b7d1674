#!/bin/bash
# zaz.scr as the Screen Saver dialog starts it, under Wine in a 1024x768 virtual desktop on a
# private Xvfb with a patterned wallpaper:
#   zaz_wine_saver.sh JOB ZAZ.SCR SAVER_PROBE.EXE WORK_DIR
# JOB "preview_destroy" and "preview_exit": a host window of 320 x 240 runs `zaz.scr /p
# <its handle>`; the flight shows inside its client area and no pixel outside it changes;
# the pointer moving over it, a click and a key do not end it; then the host destroys its
# window ("destroy"), or its process ends without doing so ("exit"), and the preview ends
# with status 0 within 2 s.
# JOB "forms": /c, /c:N (the box owned by N), no argument, no argument by the 8.3 short
# name, each a message box with the name and version and status 0 once it is dismissed,
# nothing flying; an unknown form a box that says so, and status 1; a preview for a window
# that is not there (any more) status 0, nothing shown.
set -uo pipefail
source "$(dirname "$0")/wine_x.sh"
require_tools xwd convert xdotool wine
job=$1
scr=$(realpath "$2")
probe=$(realpath "$3")
work=$4
case "$job" in preview_destroy | preview_exit | forms) ;; *)
  echo "unknown job: $job" >&2
  exit 2
  ;;
esac
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  for f in *.log; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}
shot() { xwd -root -silent | convert xwd:- "$1"; }
pixel() { convert "$1" -crop 1x1+"$2"+"$3" -format "%[hex:u.p{0,0}]" info:; }
# Pixels that differ between two pictures outside the rectangles given ("x0,y0 x1,y1"): their
# count and the box around them.
differing() {
  local a=$1 b=$2
  shift 2
  local masks=()
  for r in "$@"; do masks+=(-draw "rectangle $r"); done
  convert "$a" "$b" -compose difference -composite -colorspace gray -threshold 0 \
    -fill black "${masks[@]}" -format "%[fx:round(mean*w*h)] %@" info: 2>/dev/null
}
# The same inside one rectangle only (WxH+X+Y).
differing_in() {
  convert "$1" "$2" -compose difference -composite -crop "$3" +repage -colorspace gray \
    -threshold 0 -format "%[fx:round(mean*w*h)]" info: 2>/dev/null
}
here() { echo "Z:${PWD//\//\\}\\$1"; }
# Waits up to N tenths of a second for a line matching a pattern in a file; prints it.
await() {
  local file=$1 pattern=$2 tenths=$3
  for _ in $(seq "$tenths"); do
    grep -m1 "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

start_xvfb 1024x768 || fail "no X server"
own_state=""
if [ -z "${ZAZ_WINE_STATE:-}" ]; then
  own_state=$PWD/wine-prefix.path
  "$wine_run" --setup "$own_state" || fail "no Wine prefix"
  export ZAZ_WINE_STATE=$own_state
fi
pids=()
finish() {
  # The probes and any zaz.scr still running go with the test, and with them the desktop:
  # the prefix is left as found.
  touch stay.end
  for name in saver_probe.exe zaz.scr "$short_name"; do
    [ -n "$name" ] && "$wine_run" taskkill /F /IM "$name" >/dev/null 2>&1
  done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$p" 2>/dev/null || break
      sleep 0.1
    done
    kill "$p" 2>/dev/null
  done
  [ -n "$own_state" ] && "$wine_run" --cleanup "$own_state"
  stop_xvfb
}
short_name=""
trap finish EXIT

convert -size 1024x768 -seed 11 plasma:'#304060-#905030' -level 0,85% BMP3:wallpaper.bmp
desktop="zaz-saver-$$"
cp "$scr" "zaz screen saver.scr"
programs=(zaz.scr saver_probe.exe "zaz screen saver.scr")
if [ "$job" = forms ]; then
  "$wine_run" "$probe" name "$(here "zaz screen saver.scr")" "$(here name.log)"
  short_name=$(await name.log "^name " 10 | cut -d' ' -f2)
  [[ "$short_name" == *"~"*.SCR ]] || fail "no short name for \"zaz screen saver.scr\": $short_name"
  echo "the copy's short name: $short_name"
  programs+=("$short_name")
fi
use_virtual_desktop "$desktop" 1024x768 "$PWD/wallpaper.bmp" "${programs[@]}"

# The desktop first, kept by a probe that stays in it until the end; the others join it by
# their names.
"$wine_run" explorer "/desktop=$desktop,1024x768" "$probe" stay "$(here stay.end)" \
  >desktop.log 2>&1 &
pids+=($!)
# The host joins the desktop once it is made (one that starts while the desktop is being
# made can find it half made and land elsewhere).
wall=$(pixel wallpaper.bmp 900 700)
for _ in $(seq 120); do
  shot desktop.png
  [ "$(pixel desktop.png 900 700)" = "$wall" ] && break
  sleep 0.25
done
[ "$(pixel desktop.png 900 700)" = "$wall" ] || fail "no desktop with the wallpaper"
sleep 0.5
"$wine_run" "$probe" host 200 150 320 240 "$(here zaz.scr)" "$(here control)" \
  "$(here host.log)" >host.out 2>&1 &
pids+=($!)
cp "$scr" zaz.scr
hwnd=$(await host.log "^hwnd " 300 | cut -d' ' -f2) || fail "no host window"
host_pid=$(await host.log "^host " 10 | cut -d' ' -f2)
client="320x240+200+150"
caption="190,110 530,149"
inside="200,150 519,389"
for _ in $(seq 60); do
  shot before.png
  [ "$(pixel before.png 360 270)" = 3060A0 ] && [ "$(pixel before.png 900 700)" != 3060A0 ] && break
  sleep 0.5
done
[ "$(pixel before.png 360 270)" = 3060A0 ] || fail "the host's window is not shown"
sleep 1
shot before.png

# Runs PROGRAM ARGS (NAME for the logs) with a box probe beside it; sets `box` to what the
# probe read (CAPTION|TEXT|OWNER|RECT) and `status` to the program's exit status, and checks
# that nothing but the box changed on the screen while it showed, nor after (the host's
# caption left out: it shows whether the host or the box is active).
with_box() {
  local program=$1 name=$2
  shift 2
  rm -f box.log box.ok
  "$wine_run" "$probe" box "$(here box.log)" "$(here box.ok)" >/dev/null 2>&1 &
  local probe_pid=$!
  pids+=("$probe_pid")
  "$wine_run" "$program" "$@" >"$name.log" 2>&1 &
  local zaz=$!
  pids+=("$zaz")
  box=$(await box.log "^box " 250) || fail "$name: no message box"
  box=${box#box }
  sleep 0.5
  shot "$name-box.png"
  local l t r b count bbox
  IFS=, read -r l t r b <<<"${box##*|}"
  read -r count bbox <<<"$(differing before.png "$name-box.png" "$l,$t $r,$b" "$caption")"
  [ "$count" -eq 0 ] || fail "$name: $count pixels outside the box changed, within $bbox"
  touch box.ok
  wait "$probe_pid"
  status=""
  for _ in $(seq 100); do
    kill -0 "$zaz" 2>/dev/null || {
      wait "$zaz"
      status=$?
      break
    }
    sleep 0.1
  done
  [ -n "$status" ] || fail "$name: still running 10 s after its box was dismissed"
  sleep 0.5
  shot "$name-after.png"
  read -r count bbox <<<"$(differing before.png "$name-after.png" "$caption")"
  [ "$count" -eq 0 ] || fail "$name: $count pixels changed after the end, within $bbox"
  echo "$name: box \"$box\", status $status"
}
# expect_box NAME STATUS OWNER TEXT: the last box's caption "zaz", its text holding TEXT, its
# owner OWNER (- for any) and the status.
expect_box() {
  local caption=${box%%|*} rest=${box#*|}
  local text=${rest%%|*} owner
  rest=${rest#*|}
  owner=${rest%%|*}
  [ "$caption" = zaz ] || fail "$1: the box's caption is \"$caption\""
  [[ "$text" == *"$4"* ]] || fail "$1: the box says \"$text\", not \"$4\""
  [ "$3" = - ] || [ "$owner" = "$3" ] || fail "$1: the box's owner is $owner, not $3"
  [ "$status" -eq "$2" ] || fail "$1: status $status, not $2"
}

if [ "$job" = forms ]; then
  version_text="zaz $(sed -n 's/^project(zaz VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "$(realpath "$0")")/../../CMakeLists.txt")"
  with_box "$scr" settings /c
  expect_box settings 0 - "$version_text"
  expect_box settings 0 - "no settings"
  with_box "$scr" settings_owned "/C:$hwnd"
  expect_box settings_owned 0 "$hwnd" "no settings"
  with_box "$scr" bare
  expect_box bare 0 - "no settings"
  with_box "$probe" short short "$(here "zaz screen saver.scr")" "$(here short-status.log)"
  expect_box short 0 - "no settings"
  grep -q "^status 0" short-status.log || fail "short: zaz ended with $(cat short-status.log)"
  with_box "$scr" unknown /x
  expect_box unknown 1 - "unknown argument \"/x\""
  # A preview for a window already gone: the host's ending, status 0 at once, nothing shown.
  timeout 20 "$wine_run" "$scr" /p 4242 >gone.log 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "gone: /p for no window ended with status $status"
  shot gone.png
  read -r count bbox <<<"$(differing before.png gone.png "$caption")"
  [ "$count" -eq 0 ] || fail "gone: $count pixels changed, within $bbox"
  echo "gone: /p for no window, status 0, nothing shown"
  exit 0
fi

# The preview.
echo start >control
await host.log "^pid " 100 >/dev/null || fail "the host did not start the preview"
zaz_pid=$(grep -m1 "^pid " host.log | cut -d' ' -f2)
# Drawn: most of the client area no longer the host's own colour.
drawn=""
for _ in $(seq 100); do
  sleep 0.2
  shot preview-0.png
  own=$(convert preview-0.png -crop "$client" +repage -fill black +opaque "#3060A0" -fill white \
    -opaque "#3060A0" -colorspace gray -format "%[fx:round(mean*w*h)]" info:)
  [ "$own" -lt $((320 * 240 / 10)) ] && { drawn=1; break; }
done
[ -n "$drawn" ] || fail "no preview drawn in the host's window ($own pixels of its own colour)"
# In flight: the picture inside changes from one look to the next, outside nothing does;
# the pointer over it, a click and a key halfway.
moved=0
for k in $(seq 12); do
  if [ "$k" = 6 ]; then
    xdotool mousemove 300 250 sleep 0.1 mousemove 420 330 click 1 key a key Escape
    echo "the pointer moved over the preview, a click and two keys"
  fi
  sleep 0.4
  shot "preview-$k.png"
  read -r count bbox <<<"$(differing before.png "preview-$k.png" "$inside")"
  [ "$count" -eq 0 ] || fail "$count pixels outside the host's window changed ($bbox, preview-$k.png)"
  changed=$(differing_in "preview-$((k - 1)).png" "preview-$k.png" "$client")
  [ "$changed" -gt 0 ] && moved=$((moved + 1))
  [ "$changed" -lt $((320 * 240 / 4)) ] ||
    fail "$changed pixels of the preview changed at once (preview-$k.png): not a saucer's move"
done
[ "$moved" -ge 6 ] || fail "the preview changed in only $moved of 12 looks: no flight"
echo "the preview flies in the host's window ($moved of 12 looks changed), nothing outside"

if [ "$job" = preview_destroy ]; then
  echo destroy >control
  ending=$(await host.log "^ended \|^running" 100) || fail "the host did not note the ending"
  grep -q "^alive" host.log || fail "the preview had ended before its window went"
else
  "$wine_run" "$probe" watch "$zaz_pid" "$host_pid" "$(here watch.log)" >/dev/null 2>&1 &
  pids+=($!)
  await watch.log "^watching" 200 >/dev/null || fail "no watch on the preview"
  echo exit >control
  ending=$(await watch.log "^ended \|^running" 150) || fail "the watch did not note the ending"
fi
read -r _ status ms <<<"$ending"
[ "$ending" != running ] || fail "the preview still runs 5 s after its host's window went"
[ "$status" -eq 0 ] || fail "the preview ended with status $status"
[ "$ms" -le 2000 ] || fail "the preview ended $ms ms after its host's window went"
echo "the preview ended with status 0, $ms ms after its host's window went ($job)"
sleep 1
shot after.png
read -r count bbox <<<"$(differing before.png after.png "190,110 530,400")"
[ "$count" -eq 0 ] || fail "$count pixels changed outside the host's window after the end ($bbox)"
exit 0
