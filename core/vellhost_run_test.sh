#!/bin/bash
# The plug-in through the substitute host program: usage: vellhost_run_test.sh VELLHOST BUNDLE
set -u
vellhost=$1 bundle=$2
failures=0
# The plug-in installs its launch-agent list under the configuration folder: a temporary one.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

expect() {  # expect NAME EXPECTED-STATUS EXPECTED-OUTPUT ARGS...
    local name=$1 status=$2 expected=$3
    shift 3
    local out rc
    out=$("$vellhost" --bundle "$bundle" "$@" 2>/tmp/vellhost_run_test.$$)
    rc=$?
    if [ "$rc" != "$status" ] || [ "$out" != "$expected" ]; then
        echo "FAIL $name: status $rc (expected $status), output [$out] (expected [$expected])"
        cat /tmp/vellhost_run_test.$$
        failures=$((failures + 1))
    fi
}

expect "long version" 0 "Vellarion 16.0.1" -e 'Vell_Version ( "long" )'
expect "version number" 0 "16000100" -e 'Vell_Version ( "number" )'
expect "extract by path" 0 "44100" -e 'Vell_ExtractInfo ( "Audio¶  Rate (Hz): 44100" ; "Audio/Rate" )'
expect "mouse" 0 "120|80|680|520" --click 120,80 -e 'Vell_GetMouseUp'
expect "forwarded" 0 '$-4:Vell_CreateSound: Feature is not implemented yet.' \
    -e 'Vell_CreateSound ( "sine" ) & Vell_GetLastError'

# An agent that ends before it checks in: the forwarded call records -600.
cat >"$XDG_CONFIG_HOME/LaunchAgents/org.vellarion.Toxwell32.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ProgramArguments</key><array><string>/bin/false</string></array></dict></plist>
PLIST
chmod 600 "$XDG_CONFIG_HOME/LaunchAgents/org.vellarion.Toxwell32.plist"
expect "agent does not start" 0 '$-600:: The required process is not running. Check you have QuickTime installed and retry.' \
    -e 'Vell_CreateSound ( "sine" ) & Vell_GetLastError'

# A file stored by reference in a session whose database is not saved yet (the default database path):
# the reference resolves all the same. The MP3 and its title tag are made by ffmpeg.
if command -v ffmpeg >/dev/null; then
    songs=$(mktemp -d)
    if ffmpeg -loglevel error -f lavfi -i "sine=duration=0.2" -metadata title="By reference" \
        "$songs/a.mp3" </dev/null; then
        out=$(cd "$songs" && "$vellhost" --bundle "$bundle" \
            -e 'Vell_GetMetadata ( FileRef ( "a.mp3" ) ; "Name" ) & "|" & Vell_GetLastError' 2>&1)
        if [ "$out" != "By reference|\$0:" ]; then
            echo "FAIL reference in an unsaved database: output [$out]"
            failures=$((failures + 1))
        fi
    fi
    rm -rf "$songs"
fi

# A host version the plug-in was not built for: Init is refused and no function is registered.
out=$("$vellhost" --bundle "$bundle" --host-version "Pro 17.0.1" -e 'Vell_Version ( "long" )' 2>&1)
rc=$?
if [ "$rc" = 0 ] || ! grep -q -- "-2" <<<"$out" || ! grep -qi "Vell_Version" <<<"$out"; then
    echo "FAIL refused host version: status $rc, output [$out]"
    failures=$((failures + 1))
fi

rm -f /tmp/vellhost_run_test.$$
exit $((failures > 0))
