#!/bin/bash
# The full CI run: installs what is missing, checks the layers, builds and runs every test, runs the
# calculation scripts against the plug-in that runs every body itself, builds the Windows media libraries
# (once: they stay in a cache folder), builds the Windows tree and runs its tests under Wine, runs every
# test again under AddressSanitizer and UndefinedBehaviorSanitizer, builds the Release configuration of
# what a user runs, and fuzzes the parsers of outside input, the fuzzers side by side. Warnings are errors
# in every tree it builds. Each tree is built once (ccache keeps repeated runs cheap and shares the objects
# that trees compile alike); the extra trees build only what their stage needs.
# It prints the time of each stage and, at the end, all of them.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
werror=-DVELL_WERROR=ON
times=()
# The trees compile many sources with the same flags (the in-process plug-in's libraries are the main
# tree's): ccache serves them from one compile when it hashes neither the tree's folder nor its path.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

stage() {
    local name=$1; shift
    local start=$SECONDS
    echo "=== $name"
    "$@"
    local line
    line=$(printf '%-28s %4d s' "$name" $((SECONDS - start)))
    echo "=== $line"
    times+=("$line")
}

build_and_test() {
    tools/build.sh build "$werror"
    # The plug-in that forwards the media bodies to the agent loads no media library for them.
    tools/check_needed_libraries.py build/Vellarion.bundle/Vellarion.so --refuse libavformat --refuse libavcodec
    ctest --test-dir build --output-on-failure -j"$jobs"
}

# The plug-in built without the agent link (the bodies run in the plug-in) and its calculation scripts.
in_process() {
    tools/build.sh build-inprocess "$werror" -DVELL_AGENT_LINK=OFF -- bundle_and_host
    ctest --test-dir build-inprocess --output-on-failure -j"$jobs" -R '^calculations/'
}

# The Windows tree: cross-built with MinGW-w64, its tests run under Wine.
windows_tree() {
    tools/build.sh build-windows "$werror" -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake
    ctest --test-dir build-windows --output-on-failure -j"$jobs"
}

sanitizers() {
    tools/build.sh build-asan "$werror" -DVELL_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
}

stage "dependencies" tools/install-deps.sh
stage "layer check" python3 tools/check_layers.py .
stage "build and tests" build_and_test
stage "in-process plug-in" in_process
stage "Windows media libraries" tools/windows/media-libs.sh
stage "Windows tree under Wine" windows_tree
stage "sanitizers" sanitizers
stage "Release build" tools/build.sh build-release "$werror" -DCMAKE_BUILD_TYPE=Release -- bundle_and_host
# The fuzz targets of the parsers that read outside input, each for a bounded time.
stage "fuzzing" tools/run-fuzzers.sh 30 "$werror"

echo "=== stage times"
printf '%s\n' "${times[@]}"
echo "total                        $SECONDS s"
