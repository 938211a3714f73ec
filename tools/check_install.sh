#!/bin/bash
# Installs a build tree into a temporary DESTDIR and runs the README's calculations
# (testing/calculations/readme.calc) from the installed copy, with the build tree out of reach (renamed for
# the time of the check) so that nothing the copy needs can come from it: tools/check_install.sh BUILD_DIR.
# The installed programs' closures must resolve, and no RUNPATH may name the build tree, the current folder
# or a folder relative to it.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(realpath "$1")
prefix=/opt/vellarion
destdir=$(mktemp -d)
hidden=$tree.hidden-$$
restore() {
    if [ -d "$hidden" ]; then mv "$hidden" "$tree"; fi
    rm -rf "$destdir"
}
trap restore EXIT
DESTDIR=$destdir cmake --install "$tree" --prefix "$prefix" >/dev/null
root=$destdir$prefix
mv "$tree" "$hidden"

bundle=$(find "$root" -type d -name Vellarion.bundle)
programs=("$root/bin/vellhost" "$bundle/Vellarion.so")
[ -e "$bundle/Toxwell32" ] && programs+=("$bundle/Toxwell32")
for module in "$bundle"/libvellid3-*.so; do
    [ -e "$module" ] && programs+=("$module")
done
for program in "${programs[@]}"; do
    if readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)' | grep -qF "$tree"; then
        echo "check_install: $program has a RUNPATH into the build tree" >&2
        exit 1
    fi
    tools/check_needed_libraries.py "$program"
done
tools/check_runpaths.py "$root" >/dev/null
# vellhost finds the installed bundle by itself.
"$root/bin/vellhost" --fail-on-error -e 'Vell_Version ( "long" )'
testing/run_calculations.py --vellhost "$root/bin/vellhost" --bundle "$bundle" testing/calculations/readme.calc
echo "check_install: the installed copy in $prefix answers the README's calculations"
