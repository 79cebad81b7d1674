# What the Wine figures read of a process, sourced by wine_figures.sh and preview_figures.sh:
# the pid of a program running in the prefix $prefix, its CPU time, and a share of a core
# over $tick clock ticks a second.

# The pid of the process named $1 whose environment names $prefix as its Wine prefix.
prefix_pid() {
  local pid
  for pid in $(pgrep -x "$1"); do
    { tr "\0" "\n" <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$prefix" &&
      { echo "$pid"; return 0; }
  done
  return 1
}
# utime + stime of a process, in clock ticks (the fields after the parenthesised name).
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# $1 ticks over $2 seconds as a percentage of one core.
percent() { awk -v t="$1" -v hz="$tick" -v s="$2" 'BEGIN { printf "%6.2f", 100 * t / hz / s }'; }
