#!/bin/bash
# Runs the Windows tree's programs under the 64-bit Wine, in a prefix of the build tree with a throwaway
# home, so that nothing of the user's own Wine or home is read or changed.
#   wine.sh ROOT start            start the session's virtual X display (Xvfb), make the prefix when
#                                 missing, hold a wineserver and a keep-alive
#   wine.sh ROOT stop             end the wineserver of this prefix, every process in it and the display
#   wine.sh ROOT run PROGRAM ...  run a program in the prefix, on the session's display
#   wine.sh ROOT run-32 PROGRAM ...
#                                 the same for a program whose work runs an i686 program (Drossel32.exe)
#                                 in Wine's 32-bit half: where the kernel runs no 32-bit programs it
#                                 prints why and exits 77 (a skip) instead
#   wine.sh ROOT attach PROGRAM ...
#   wine.sh ROOT attach-32 PROGRAM ...
#                                 the same as run and run-32, with the caller's standard input and output
#                                 as the program's own, for a caller that talks with it a line at a time
#                                 (the session's services, which start began, hold neither)
#   wine.sh ROOT check-32         exits 0 where i686 programs run, else as run-32 does
#   wine.sh ROOT http-start       start the download tests' HTTP server (http_test_server.py)
#   wine.sh ROOT http-stop        end it
# ROOT is the build tree's folder for Wine (prefix/, home/, logs). Each test program pays about 3 s
# for starting Wine unless a wineserver and one Wine process are kept for the whole run.
# The whole session runs on one display: Wine's desktop process picks its graphics driver once, when
# the session's first program starts it, and a desktop started without a display has no windows at all.
set -euo pipefail
# Wine takes only an absolute prefix: a root given relative to the current folder is made absolute.
root=$(realpath -m -- "$1")
command=$2
shift 2

export WINEPREFIX=$root/prefix
export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No downloads of Mono or Gecko: nothing here needs them. No sound driver either: the machines here have
# no sound card, and Wine's ALSA driver would print alsa-lib's complaints into the programs' output; a
# caller that gives ALSA a device of its own (ALSA_CONFIG_PATH) keeps the driver.
WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${ALSA_CONFIG_PATH:-}" ]; then
    WINEDLLOVERRIDES+=";winealsa.drv,winepulse.drv="
fi
export WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY
# Requests of the tests go to 127.0.0.1 directly, never through a proxy of the machine.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
keep_alive=$root/wine_keep_alive.exe

# Waits up to 10 s for a file that a background program writes once it is ready; else names its log.
wait_for() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    echo "$2 did not start; see $3" >&2
    return 1
}

# Starts Xvfb on a free display number from 90 on (Wine does not reach a virtual display numbered 0) and
# writes the number to ROOT/display.
start_display() {
    for number in $(seq 90 189); do
        [ -e "/tmp/.X$number-lock" ] && continue
        setsid Xvfb ":$number" -nolisten tcp -screen 0 1280x1024x24 </dev/null >"$root/xvfb.log" 2>&1 &
        echo $! >"$root/xvfb.pid"
        for _ in $(seq 100); do
            kill -0 "$(cat "$root/xvfb.pid")" 2>/dev/null || break
            if [ -S "/tmp/.X11-unix/X$number" ]; then
                echo "$number" >"$root/display"
                return 0
            fi
            sleep 0.1
        done
    done
    echo "Xvfb did not start; see $root/xvfb.log" >&2
    return 1
}

stop_display() {
    [ -f "$root/xvfb.pid" ] && kill "$(cat "$root/xvfb.pid")" 2>/dev/null || true
    rm -f "$root/xvfb.pid" "$root/display"
}

use_display() {
    if [ -s "$root/display" ]; then
        DISPLAY=:$(cat "$root/display")
        export DISPLAY
    fi
}

# Wine's 32-bit half runs i686 programs; without it wine64 ends one at once with status 0, so that no
# caller may judge an i686 program by its status. A missing half is a fault of the machine's setup; a
# kernel without 32-bit support (IA-32 emulation off, or a guest that has none) is a skip.
check_32_bit() {
    local loader=/usr/lib/wine/wine why
    if [ ! -x "$loader" ]; then
        echo "Wine's 32-bit half is not installed (wine32:i386; tools/install-deps.sh installs it)" >&2
        exit 1
    fi
    if ! why=$("$loader" --version 2>&1); then
        if [[ $why == *"Exec format error"* ]]; then
            echo "Skipped: this machine's kernel runs no 32-bit programs, so no i686 program runs here"
            exit 77
        fi
        echo "Wine's 32-bit half does not start: $why" >&2
        exit 1
    fi
}

case $command in
start)
    mkdir -p "$HOME" "$XDG_CONFIG_HOME"
    # A session left over from an interrupted run is ended first; then the prefix is made when missing.
    "$wineserver" -k 2>/dev/null || true
    stop_display
    start_display
    use_display
    # A prefix made while Wine's 32-bit half could not run lacks that half's system files: where it runs
    # now, the prefix is made again (and marked as made with it).
    runs_32=false
    /usr/lib/wine/wine --version >/dev/null 2>&1 && runs_32=true
    if $runs_32 && [ -f "$WINEPREFIX/system.reg" ] && [ ! -e "$WINEPREFIX/.made-with-32-bit" ]; then
        rm -rf "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot --init >"$root/wineboot.log" 2>&1
        if $runs_32; then
            touch "$WINEPREFIX/.made-with-32-bit"
        fi
    fi
    "$wineserver" -w
    # Both outlive this script: their output goes to a log, not to the test runner's pipes.
    "$wineserver" -p >"$root/wineserver.log" 2>&1
    setsid "$wine" "$keep_alive" </dev/null >>"$root/wineserver.log" 2>&1 &
    # Wine's services start with the first program; they start here, with their output in the log.
    "$wine" cmd.exe /c exit </dev/null >>"$root/wineserver.log" 2>&1
    ;;
stop)
    "$wineserver" -k 2>/dev/null || true
    stop_display
    ;;
http-start)
    rm -f "$root/http.port"
    setsid python3 "$(dirname "$0")/http_test_server.py" "$root/http.port" </dev/null >"$root/http.log" 2>&1 &
    echo $! >"$root/http.pid"
    wait_for "$root/http.port" "the HTTP test server" "$root/http.log"
    ;;
http-stop)
    [ -f "$root/http.pid" ] && kill "$(cat "$root/http.pid")" 2>/dev/null || true
    rm -f "$root/http.pid" "$root/http.port"
    ;;
run | run-32)
    if [ "$command" = run-32 ]; then
        check_32_bit
    fi
    use_display
    # Wine's own processes that a program starts (its services, the desktop) outlive it with the
    # descriptors they inherited: the output goes through a file, so that no caller waits for them.
    output=$(mktemp "$root/output.XXXXXX")
    status=0
    "$wine" "$@" </dev/null >"$output" 2>&1 || status=$?
    cat "$output"
    rm -f "$output"
    exit $status
    ;;
attach | attach-32)
    if [ "$command" = attach-32 ]; then
        check_32_bit
    fi
    use_display
    exec "$wine" "$@"
    ;;
check-32)
    check_32_bit
    ;;
*)
    echo "usage: wine.sh ROOT start|stop|run|run-32|attach|attach-32|check-32|http-start|http-stop ..." >&2
    exit 2
    ;;
esac
