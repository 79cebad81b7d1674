#!/bin/bash
# Runs a Windows program under Wine (wine64), for ctest (CMAKE_CROSSCOMPILING_EMULATOR):
#   wine-run.sh PROGRAM.exe ARGS...   runs it in the test run's prefix, or in a prefix of
#                                     its own made for this one run and removed after it
#   wine-run.sh --setup STATE         makes a prefix in a temporary folder, keeps its
#                                     server running and writes its path to STATE
#   wine-run.sh --cleanup STATE       stops that server and removes the prefix
# ZAZ_WINE_STATE names the state file of the test run. The prefix is never in $HOME.
set -uo pipefail
source "$(dirname "$0")/../tests/require_tools.sh"

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
[ -n "$wine" ] || require_tools wine64
[ -n "$wineserver" ] || require_tools wineserver
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: the programs need neither, and asking for them would stall the start.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

make_prefix() {
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/zaz-wine.XXXXXX") || exit 1
  export WINEPREFIX=$prefix
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wineserver" -w
  echo "$prefix"
}

# The prefix a state file names: its server stopped, the prefix removed, the file too.
remove_prefix() {
  [ -f "$1" ] || return 0
  local prefix
  prefix=$(cat "$1")
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  case "$prefix" in "${TMPDIR:-/tmp}"/zaz-wine.*) rm -rf "$prefix" ;; esac
  rm -f "$1"
}

case "${1:-}" in
  --setup)
    # ctest --repeat runs the setup's rounds back to back before the tests and the cleanup's
    # after them: a prefix of an earlier round would be left running.
    remove_prefix "$2"
    prefix=$(make_prefix) || exit 1
    # Persistent: every test starts on a running server. Its output goes nowhere, so that it
    # holds no pipe of the caller open.
    WINEPREFIX=$prefix "$wineserver" -p </dev/null >/dev/null 2>&1
    echo "$prefix" >"$2"
    exit 0
    ;;
  --cleanup)
    remove_prefix "$2"
    exit 0
    ;;
esac

own=""
if [ -n "${ZAZ_WINE_STATE:-}" ] && [ -f "$ZAZ_WINE_STATE" ] && [ -d "$(cat "$ZAZ_WINE_STATE")" ]; then
  export WINEPREFIX=$(cat "$ZAZ_WINE_STATE")
elif [ -z "${WINEPREFIX:-}" ]; then
  own=$(make_prefix) || exit 1
  export WINEPREFIX=$own
fi
# Wine starts its services beside the program, and they outlive it holding whatever output
# they were given: the program writes to a file, shown once it ends, so no caller waits on
# them.
out=$(mktemp "${TMPDIR:-/tmp}/zaz-wine-out.XXXXXX")
"$wine" "$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
if [ -n "$own" ]; then
  "$wineserver" -k 2>/dev/null
  rm -rf "$own"
fi
exit $status
