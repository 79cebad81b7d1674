#!/bin/bash
# The Screen Saver dialog's preview beside a /s flight under Wine, in one run (not
# pass/fail): CPU over SECONDS (default 30) of zaz.scr, the Wine server, the Wine desktop's
# explorer.exe and Xvfb, in percent of one core, and zaz.scr's peak resident memory; first
# `zaz.scr /s` over the whole 1920x1080 desktop (ended by a pointer move), then `zaz.scr /p`
# in a host window (tests/win32/saver_probe.exe) of 152 x 112, the dialog's monitor, and of
# 320 x 240 (ended by the host destroying its window). One private Xvfb and Wine prefix.
#   usage: bench/win32/preview_figures.sh [BUILD_WIN [SECONDS]]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/win32/wine_x.sh"
win=$(realpath "${1:-$root/build-win}")
seconds=${2:-30}
tick=$(getconf CLK_TCK)
probe=$win/tests/win32/saver_probe.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/zaz-preview-bench.XXXXXX")
state=$work/state
cleanup() {
  touch "$work/stay.end"
  [ -n "${zaz_pid:-}" ] && kill "$zaz_pid" 2>/dev/null
  "$wine_run" --cleanup "$state"
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
zaz_pid=""
"$wine_run" --setup "$state" || exit 1
export ZAZ_WINE_STATE=$state
prefix=$(cat "$state")
here() { echo "Z:${work//\//\\}\\$1"; }

start_xvfb 1920x1080 || exit 1
use_virtual_desktop zaz-preview-bench 1920x1080 "" zaz.scr saver_probe.exe

source "$(dirname "$0")/wine_processes.sh"
peak_mb() { awk '/^VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

# measure LABEL NAME=PID...: the CPU of each over SECONDS, and the first one's peak memory.
measure() {
  local label=$1
  shift
  local names=() pids=() before=() total=0
  for pair in "$@"; do
    names+=("${pair%%=*}") pids+=("${pair#*=}")
    before+=("$(ticks "${pair#*=}")")
  done
  local t0 t1 wall
  t0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(date +%s.%N)
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
  echo "$label: ${wall%.*} s, CPU in % of one core"
  for i in "${!pids[@]}"; do
    local used=$(($(ticks "${pids[$i]}") - before[i]))
    total=$((total + used))
    printf '  %-14s %s %%\n' "${names[$i]}" "$(percent "$used" "$wall")"
  done
  printf '  %-14s %s %%\n' "together" "$(percent "$total" "$wall")"
  echo "  ${names[0]} peak RSS $(peak_mb "${pids[0]}") MB"
}
others() {
  echo "wineserver=$(prefix_pid wineserver || prefix_pid wineserver64)" \
    "explorer.exe=$(prefix_pid explorer.exe)" "Xvfb=$xvfb_pid"
}

# The desktop, kept open by a probe that stays until the end.
"$wine_run" explorer /desktop=zaz-preview-bench,1920x1080 "$probe" stay "$(here stay.end)" \
  >/dev/null 2>&1 &
for _ in $(seq 80); do
  prefix_pid explorer.exe >/dev/null && break
  sleep 0.25
done
cp "$win/zaz.scr" "$work/zaz.scr"

xdotool mousemove 1700 100
"$wine_run" "$work/zaz.scr" /s >/dev/null 2>&1 &
zaz_pid=$!
for _ in $(seq 40); do
  prefix_pid zaz.scr >/dev/null && break
  sleep 0.25
done
sleep 3 # the banner and the first leg
# shellcheck disable=SC2046 # name=pid words
measure "zaz.scr /s (1920 x 1080)" "zaz.scr=$(prefix_pid zaz.scr)" $(others)
xdotool mousemove 1751 400
wait "$zaz_pid"
zaz_pid=""

for size in 152x112 320x240; do
  rm -f "$work/control" "$work/host.log"
  "$wine_run" "$probe" host 200 150 "${size%x*}" "${size#*x}" "$(here zaz.scr)" \
    "$(here control)" "$(here host.log)" >/dev/null 2>&1 &
  host=$!
  for _ in $(seq 80); do
    grep -q "^hwnd" "$work/host.log" 2>/dev/null && break
    sleep 0.25
  done
  echo start >"$work/control"
  for _ in $(seq 40); do
    prefix_pid zaz.scr >/dev/null && break
    sleep 0.25
  done
  sleep 3
  # shellcheck disable=SC2046 # name=pid words
  measure "zaz.scr /p in $size" "zaz.scr=$(prefix_pid zaz.scr)" $(others)
  echo destroy >"$work/control"
  wait "$host"
  grep "^ended" "$work/host.log" | sed 's/^/  preview /'
done
