#!/usr/bin/env python3
"""No unit of the Windows tree (and of the agents' trees inside it) reads the environment through the C
library's narrow getenv, which answers in the ANSI code page: a setting that names a path such as
"C:\\Müsik ✓ test\\in.wav" would come back with "?" for what the code page lacks. Every read goes through
the wide reader of base/environment_windows.cpp (vell::GetEnv). The check reads the undefined symbols of
every object file the trees compiled.

usage: check_environment_reads.py NM TREE
"""
from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

# The C library's narrow readers, as x86-64 and i686 objects name them (i686 with a leading "_"), called
# directly or through the import table.
NARROW_READER = re.compile(r"^(__imp_)?_?(getenv|getenv_s|_dupenv_s)$")


def main() -> int:
    nm, tree = sys.argv[1], Path(sys.argv[2])
    objects = [str(path) for path in sorted(tree.rglob("*.obj"))
               if "CMakeFiles" in path.parts and "googletest" not in path.parts]
    if not objects:
        print(f"no object files under {tree}: build the tree first")
        return 1
    readers = []
    for start in range(0, len(objects), 200):
        done = subprocess.run([nm, "-A", "-u", *objects[start:start + 200]], capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stderr)
            return 1
        for line in done.stdout.splitlines():
            where, _, symbol = line.rpartition(" ")
            if NARROW_READER.match(symbol):
                readers.append(f"{where.split(':')[0]}: {symbol}")
    for reader in readers:
        print(reader)
    print(f"{len(objects)} object files, {len(readers)} with a narrow environment read")
    return 1 if readers else 0


if __name__ == "__main__":
    sys.exit(main())
