#!/bin/bash
# Checks an agent program: it imports system DLLs only. The plug-in writes it out alone into the temporary
# folder, so everything else (the C and C++ runtimes, the media libraries, the platform stand-ins) is
# linked in.
# usage: check_imports.sh OBJDUMP EXE
set -euo pipefail
dump=$("$1" -p "$2")
system='^(kernel32|user32|advapi32|shell32|ole32|oleaut32|gdi32|comdlg32|shlwapi|version|winhttp|rpcrt4|ws2_32|bcrypt|secur32|winmm|msvcrt|api-ms-win-.*)\.dll$'
status=0
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
while read -r name; do
    if [[ ! ${name,,} =~ $system ]]; then
        echo "imports $name, which is not a system DLL" >&2
        status=1
    fi
done <<<"$imports"
echo "imports $(tr '\n' ' ' <<<"$imports")"
exit $status
