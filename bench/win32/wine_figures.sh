#!/bin/bash
# Figures of zaz.exe under Wine beside the same figures of the X11 build, in one run (not
# pass/fail). One Xvfb of 1920x1080 and one Wine prefix, both private and removed after:
#   1. one step's work and a box saved and put back: win32_figures.exe in a Wine virtual
#      desktop (the screen DC and both kinds of the layered overlay), the screen DC's
#      repaint of a leg's box around the banner (repaint_figures.exe), then
#      x11_transfer_bench on the X11 backend;
#   2. CPU while wander mode flies SECONDS (default 30): zaz.exe with the Wine server, the
#      Wine desktop's explorer.exe and Xvfb, on the screen DC and on the layered overlay,
#      then the X11 zaz alone on the same Xvfb, each ended by a pointer move as a user
#      would end it.
#   usage: bench/win32/wine_figures.sh [BUILD_WIN [BUILD [SECONDS]]]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/win32/wine_x.sh"
win=$(realpath "${1:-$root/build-win}")
linux=$(realpath "${2:-$root/build}")
seconds=${3:-30}
tick=$(getconf CLK_TCK)

state=$(mktemp "${TMPDIR:-/tmp}/zaz-bench-state.XXXXXX")
rm -f "$state"
cleanup() {
  [ -n "${zaz_pid:-}" ] && kill "$zaz_pid" 2>/dev/null
  "$wine_run" --cleanup "$state"
  stop_xvfb
}
trap cleanup EXIT
zaz_pid=""
"$wine_run" --setup "$state" || exit 1
export ZAZ_WINE_STATE=$state
prefix=$(cat "$state")

start_xvfb 1920x1080 || exit 1
use_virtual_desktop zaz-bench 1920x1080 "" win32_figures.exe repaint_figures.exe zaz.exe

source "$(dirname "$0")/wine_processes.sh"
# White pixels of the banner's place: the flight has begun.
banner_shown() {
  [ "$(xwd -root -silent | convert xwd:- -crop 240x55+590+490 +repage -fill black \
    +opaque white -colorspace gray -format '%[fx:round(mean*w*h)]' info:)" -gt 20 ]
}

# fly NAME PID PROCESS...: once the banner shows, the CPU of each process (NAME=PID pairs)
# over SECONDS of flight in percent of one core, then the pointer moved away to end it.
fly() {
  local label=$1 pid=$2 shown=""
  shift 2
  for _ in $(seq 120); do
    banner_shown && { shown=1; break; }
    sleep 0.25
  done
  [ -n "$shown" ] || { echo "$label: no banner"; return 1; }
  local names=() pids=() before=() total=0
  for pair in "$@"; do
    names+=("${pair%%=*}") pids+=("${pair#*=}")
    before+=("$(ticks "${pair#*=}")")
  done
  local t0 t1
  t0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(date +%s.%N)
  local wall
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  echo "$label: ${wall%.*} s of wander-mode flight, CPU in % of one core"
  for i in "${!pids[@]}"; do
    local used=$(($(ticks "${pids[$i]}") - before[i]))
    total=$((total + used))
    printf '  %-14s %s %%\n' "${names[$i]}" "$(percent "$used" "$wall")"
  done
  printf '  %-14s %s %%\n' "together" "$(percent "$total" "$wall")"
  xdotool mousemove 1751 100
  for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  wait "$pid"
  echo "  exit status    $?"
}

echo "== one step and a box saved and put back"
echo "-- Wine (GDI, BitBlt to and from a DIB section)"
"$wine_run" "$win/bench/win32/win32_figures.exe"
"$wine_run" "$win/bench/win32/repaint_figures.exe"
echo "-- X11 (MIT-SHM and plain PutImage)"
"$linux/bench/x11/x11_transfer_bench" --benchmark_min_time=1 2>/dev/null |
  grep -E '^(-|Benchmark|BM_)'

echo "== CPU of a flight"
# The overlay first: its banner goes with it, so the next flight waits for its own.
for path in layered screen; do
  xdotool mousemove 1700 100
  ZAZ_WIN32_PATH=$path "$wine_run" "$win/zaz.exe" &
  zaz_pid=$!
  for _ in $(seq 40); do
    prefix_pid zaz.exe >/dev/null && prefix_pid explorer.exe >/dev/null && break
    sleep 0.25
  done
  fly "Wine ($path)" "$zaz_pid" "zaz.exe=$(prefix_pid zaz.exe)" \
    "wineserver=$(prefix_pid wineserver || prefix_pid wineserver64)" \
    "explorer.exe=$(prefix_pid explorer.exe)" "Xvfb=$xvfb_pid"
  zaz_pid=""
  # The Wine desktop closes with its last program; the next zaz then has the screen alone.
  for _ in $(seq 40); do
    prefix_pid explorer.exe >/dev/null || break
    sleep 0.25
  done
done
sleep 1
xdotool mousemove 1700 100
"$linux/app/zaz" &
zaz_pid=$!
fly "X11" "$zaz_pid" "zaz=$zaz_pid" "Xvfb=$xvfb_pid"
zaz_pid=""
