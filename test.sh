#!/bin/bash
# Installs what is missing, builds, and runs every test: once in a normal build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
tools/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"
# The Windows tree: cross-built with MinGW-w64, warnings as errors, its tests run under Wine.
windows_start=$SECONDS
tools/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake -DVELL_WERROR=ON
ctest --test-dir build-windows --output-on-failure -j"$jobs"
echo "Windows tree built and tested under Wine in $((SECONDS - windows_start)) s"
tools/build.sh build-asan -DVELL_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
# The fuzz targets of the parsers that read outside input, each for a bounded time.
tools/run-fuzzers.sh 30
