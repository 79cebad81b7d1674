#!/bin/bash
# Runs a Windows program under Wine in a 1920x1080 virtual desktop on a private Xvfb and
# returns its exit status: wine_desktop.sh PROGRAM.exe ARGS...
set -uo pipefail
source "$(dirname "$0")/wine_x.sh"
start_xvfb 1920x1080 || exit 1
trap stop_xvfb EXIT
use_virtual_desktop "zaz-test-$$" 1920x1080 "" "$(basename "$1")"
"$wine_run" "$@"
