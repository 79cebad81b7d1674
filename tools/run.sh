#!/bin/bash
# Builds zaz and runs it on your desktop ($WAYLAND_DISPLAY or $DISPLAY). Without a display it runs zaz for a few
# seconds on a private Xvfb over a desktop picture and saves a screenshot of it.
# Installs what is missing first (tools/deps.sh).
set -euo pipefail
shot=${ZAZ_SCREENSHOT:-$PWD/zaz-screenshot.png}
cd "$(dirname "$0")/.."
tools/deps.sh

cmake -S . -B build -G Ninja -DZAZ_X11=ON >/dev/null
ninja -C build zaz >/dev/null

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "zaz is flying on $WAYLAND_DISPLAY; move the mouse to end it." >&2
  exec build/app/zaz
fi
if [ -n "${DISPLAY:-}" ]; then
  echo "zaz is flying on $DISPLAY; move the mouse to end it." >&2
  exec build/app/zaz
fi

seconds=${ZAZ_SECONDS:-6}
echo "There is no DISPLAY: running zaz for $seconds seconds on a private Xvfb; the screenshot goes to $shot." >&2

tmp=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$tmp"' EXIT
source tests/fixtures/xvfb.sh
start_xvfb 1920x1080x24 || { echo "run.sh: Xvfb did not start" >&2; exit 1; }

# Something to fly over: the project's own desktop picture as the root window's background.
if [ -f docs/desktop.png ]; then
  hsetroot -full docs/desktop.png >/dev/null
fi

build/app/zaz &
zaz=$!
sleep "$seconds"
xwd -root -silent | convert xwd:- "png:$shot"
# The mouse moves away: zaz ends once the leg in flight is over.
xdotool mousemove_relative -- 200 200
status=0
for _ in $(seq 100); do kill -0 "$zaz" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$zaz" 2>/dev/null; then kill "$zaz"; fi
wait "$zaz" || status=$?
echo "screenshot: $shot (zaz ended with status $status)" >&2
