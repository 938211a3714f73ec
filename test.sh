#!/bin/bash
# Installs what is missing, builds, and runs every test: once in a normal build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
tools/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"
tools/build.sh build-asan -DVELL_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
# The fuzz targets of the parsers that read outside input, each for a bounded time.
tools/run-fuzzers.sh 30
