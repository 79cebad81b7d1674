#!/bin/bash
# Builds zaz and runs every test: once as built for use, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then zaz.exe cross-built for Windows with its tests under Wine.
# Installs what is missing first (tools/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DZAZ_X11=ON -DZAZ_WERROR="${ZAZ_WERROR:-OFF}" >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DZAZ_X11=ON -DZAZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZAZ_BENCH=OFF -DZAZ_WERROR="${ZAZ_WERROR:-OFF}" >/dev/null
ninja -C build-asan
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Windows: the cross build and its tests under Wine (one prefix for the whole run), the
# end-to-end runs of zaz.exe in a Wine desktop among them.
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZAZ_WERROR="${ZAZ_WERROR:-OFF}" >/dev/null
ninja -C build-win
ctest --test-dir build-win --output-on-failure -j "$jobs"
