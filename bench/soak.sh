#!/bin/sh
# Soak figures for wander mode on the virtual clock: wall time per 1,000 turns and peak
# resident memory at 10,000 and 100,000 turns (they should be the same: nothing is kept
# per turn). Figures, not pass/fail.
#   bench/soak.sh [ZAZ_SIM] [TURNS...]
set -eu
sim=${1:-build/tools/zaz-sim/zaz-sim}
[ $# -gt 0 ] && shift
turns=${*:-10000 100000}
for n in $turns; do
  /usr/bin/time -f '%e %M' -o /tmp/zaz-soak.$$ "$sim" wander --time 12:00:00.000 --turns "$n"
  read -r secs kb < /tmp/zaz-soak.$$
  rm -f /tmp/zaz-soak.$$
  awk -v n="$n" -v s="$secs" -v kb="$kb" 'BEGIN {
    printf "%7d turns: %7.2f s wall, %6.3f s per 1,000 turns, peak RSS %.1f MB\n",
           n, s, s * 1000 / n, kb / 1024 }'
done
