#!/bin/bash
# Checks a plug-in DLL: FMExternCallProc is its one export, and it imports only system DLLs, the host's
# API DLL and vellplatform.dll. The file functions (vellfiles) reach the system frameworks through
# vellplatform.dll, the stand-in that vellhost.exe loads too, so that the plug-in and the host share one
# responder (the panels' answers) instead of each holding its own copy.
# usage: check_exports.sh OBJDUMP DLL
set -euo pipefail
dump=$("$1" -p "$2")
# The entries of the export name table: "	[   0] FMExternCallProc".
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' <<<"$dump")
if [[ $exports != FMExternCallProc ]]; then
    echo "exports: ${exports:-none}, expected FMExternCallProc alone" >&2
    exit 1
fi
system='^(kernel32|user32|advapi32|shell32|ole32|oleaut32|gdi32|comdlg32|shlwapi|version|winhttp|rpcrt4|ws2_32|msvcrt|api-ms-win-.*)\.dll$'
status=0
while read -r name; do
    lower=${name,,}
    if [[ $lower != vellhostapi.dll && $lower != vellplatform.dll && ! $lower =~ $system ]]; then
        echo "imports $name, which is neither a system DLL, the host's API DLL nor vellplatform.dll" >&2
        status=1
    fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
echo "exports FMExternCallProc; imports $(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
exit $status
