#!/bin/bash
# The full CI run: installs what is missing, checks the layers, builds and runs every test, runs the
# calculation scripts against the plug-in that runs every body itself, builds the Windows media libraries
# (once: they stay in a cache folder), builds the Windows tree and runs its tests under Wine, runs every
# test again under AddressSanitizer and UndefinedBehaviorSanitizer, builds the Release configuration of
# what a user runs and checks its installed copy, and fuzzes the parsers of outside input, the fuzzers side
# by side. Warnings are errors in every tree it builds. Each tree is built once (ccache keeps repeated runs
# cheap and shares the objects that trees compile alike); the extra trees build only what their stage
# needs. Work that leaves cores
# idle has other work beside it: the packages that only the tests and the other trees need install while
# the main tree builds, the Release and fuzz trees build while the Windows media libraries do, and the
# Windows tree's tests, which mostly wait on Wine, run while the sanitizers' tree builds.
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

# The includes stay within their layers; items are changed only through the path resolver.
layer_checks() {
    python3 tools/check_layers.py . && python3 tools/check_paths.py .
}

main_tree() {
    tools/build.sh build "$werror"
    # The plug-in that forwards the media bodies to the agent loads no media library for them, and TagLib
    # only with the ID3 module when a call first reads or writes a tag.
    tools/check_needed_libraries.py build/Vellarion.bundle/Vellarion.so --refuse libavformat --refuse libavcodec \
        --refuse libtag
    # The agent loads the libraries it needs for few calls when a call first needs them.
    tools/check_needed_libraries.py build/Vellarion.bundle/Toxwell32 --refuse libavformat --refuse libxml2 \
        --refuse libtiff --refuse libjpeg --refuse libpng16 --refuse libopenjp2 --refuse libgif --refuse libexif \
        --refuse libtag
}

main_tests() {
    ctest --test-dir build --output-on-failure -j"$jobs"
}

# The plug-in built without the agent link (the bodies run in the plug-in) and its calculation scripts.
in_process() {
    tools/build.sh build-inprocess "$werror" -DVELL_AGENT_LINK=OFF -- bundle_and_host
    ctest --test-dir build-inprocess --output-on-failure -j"$jobs" -R '^calculations/'
}

# The i386 trees (tools/i386/): the in-process plug-in with vellhost, and the agent beside the main tree's
# 64-bit plug-in (paired/Vellarion.bundle), with their calculation scripts, the shared page and a body of
# every link message written and read by both builds, and the agent link's tests, its messages' layouts
# among them, at 32 bits. The 32-bit programs run natively where the kernel runs them, else through
# qemu-i386 in a namespace of their own (tools/i386/run.sh). They build at the lowest priority beside the stages that
# leave cores idle, two compiles at a time; their tests, mostly qemu's work, then run beside the rest at a
# lower priority.
i386_trees_and_tests() {
    local -x VELL_BUILD_JOBS=2
    # Their tests are discovered by running them at the end of the build: where neither the kernel runs
    # i386 programs nor a user namespace may be made for qemu-i386 (a chroot, a container that forbids
    # them), nothing of the i386 trees can run, and the stage says so instead of failing.
    if ! tools/i386/run.sh /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
        echo "skipped: this machine runs no i386 program, natively or through qemu-i386 in a user namespace"
        return 0
    fi
    local i386=(-DCMAKE_TOOLCHAIN_FILE=tools/i386/toolchain.cmake)
    nice -n 19 tools/build.sh build-i386 "$werror" "${i386[@]}" -DVELL_AGENT_LINK=OFF -- bundle_and_host &&
        nice -n 19 tools/build.sh build-i386-agent "$werror" "${i386[@]}" "-DVELL_PAIRED_BUILD_DIR=$PWD/build" \
            -- paired_bundle shared_page_fields link_message_fields agentlink_tests agentlink_messages_tests &&
        nice -n 10 tools/i386/run.sh ctest --test-dir build-i386 --output-on-failure -j3 -R '^calculations/' &&
        nice -n 10 tools/i386/run.sh ctest --test-dir build-i386-agent --output-on-failure -j3 -R '^paired_' &&
        nice -n 10 tools/i386/run.sh build-i386-agent/bin/agentlink_messages_tests --gtest_brief=1 &&
        nice -n 10 tools/i386/run.sh build-i386-agent/bin/agentlink_tests --gtest_brief=1
}

# The Windows tree: cross-built with MinGW-w64, its tests run under Wine. Nothing debugs its programs here:
# line tables (-g1) instead of full debugging information spare a fifth of its compile time. Its tests
# compare the media functions' answers with this run's Linux tree, which must be there.
windows_tree() {
    local flags="-O2 -g1 -DNDEBUG"
    tools/build.sh build-windows "$werror" -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        "-DVELL_LINUX_BUILD_DIR=$PWD/build" -DVELL_REQUIRE_LINUX_BUILD=ON
}

# Work that leaves most of the processor idle, or that fills what a stage leaves idle, runs in the
# background: its output goes to a log that is shown when it is waited for, and its own time joins the
# stage times. in_background KEY LABEL COMMAND...; wait_for KEY.
logs=build-logs
declare -A background=() background_labels=()
in_background() {
    local key=$1 label=$2; shift 2
    mkdir -p "$logs"
    (
        start=$SECONDS status=0
        "$@" >"$logs/$key.log" 2>&1 || status=$?
        printf '%-28s %4d s)\n' "  ($label ran for" $((SECONDS - start)) >"$logs/$key.time"
        exit $status
    ) &
    background[$key]=$!
    background_labels[$key]=$label
}

wait_for() {
    local key=$1 status=0
    wait "${background[$key]}" || status=$?
    unset "background[$key]"
    echo "--- ${background_labels[$key]}"
    cat "$logs/$key.log"
    times+=("$(cat "$logs/$key.time")")
    return $status
}
# Nothing started in the background outlives a run that stops early, and its output is not lost.
trap 'for key in "${!background[@]}"; do wait_for "$key" || true; done' EXIT

# Under Wine the tests mostly wait (on Wine's start-up, its server, the programs' own waits) and keep about
# one core busy: they run while the sanitizers' tree builds at a lower priority, which leaves them the
# processor whenever they want it.
# Every program of the session goes through its one wineserver, and beside a cold sanitizers' build a host
# now and then takes minutes to answer or to end (a different test each time, none when run alone): a test
# that fails is run once more, alone, and fails the stage only when it fails again.
windows_tests() {
    ctest --test-dir build-windows --output-on-failure -j"$jobs" ||
        ctest --test-dir build-windows --output-on-failure --rerun-failed
}

# The Release tree of what a user runs and the fuzz targets' tree build at the lowest priority while the
# Windows media libraries build, whose single-threaded configure steps leave cores idle: three compiles at
# a time, about what the media libraries leave, since more of them slow the configure steps (whose many
# short processes then wait for a core) by more than they gain. The Release tree compiles in batches as
# run.sh's demo does (a unity build), so that two sources of a library keeping one name each to themselves
# fail here rather than in a newcomer's first run.
release_and_fuzz_trees() {
    local -x VELL_BUILD_JOBS=3
    nice -n 19 tools/build.sh build-release "$werror" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -- bundle_and_host &&
        nice -n 19 tools/run-fuzzers.sh --build-only "$werror"
}

sanitizer_tree() {
    nice -n 10 tools/build.sh build-asan "$werror" -DVELL_SANITIZE=ON
}

# The agents that the tests start inherit the leak checker: one that leaks reports it as it quits, and the
# plug-in then ends the test's process (or vellhost) with that report, so that the test fails.
sanitizer_tests() {
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-sanitizer
}

# What the main tree's build needs installs first; the rest (the tests' tools, clang, MinGW-w64 and Wine)
# installs while the main tree builds, mostly fetching and unpacking on one core.
stage "build dependencies" tools/install-deps.sh build
in_background deps "other dependencies" tools/install-deps.sh
stage "layer check" layer_checks
stage "main tree" main_tree
stage "other dependencies (waited for)" wait_for deps
in_background i386 "i386 trees and tests" i386_trees_and_tests
stage "main tree's tests" main_tests
stage "in-process plug-in" in_process
in_background trees "Release and fuzzers' trees" release_and_fuzz_trees
stage "Windows media libraries" tools/windows/media-libs.sh
stage "Windows tree" windows_tree
in_background windows "Windows tests" windows_tests
stage "sanitizers' tree" sanitizer_tree
stage "Windows tests (waited for)" wait_for windows
stage "sanitizers' tests" sanitizer_tests
stage "Release, fuzz trees (waited for)" wait_for trees
stage "i386 trees, tests (waited for)" wait_for i386
# The Release tree installed into a DESTDIR and the README's calculations run from there, the tree hidden.
stage "installed copy" tools/check_install.sh build-release
# The fuzz targets of the parsers that read outside input, each for a bounded time.
stage "fuzzing" tools/run-fuzzers.sh 30 "$werror"

echo "=== stage times"
printf '%s\n' "${times[@]}"
echo "total                        $SECONDS s"
