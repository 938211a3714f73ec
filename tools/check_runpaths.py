#!/usr/bin/env python3
"""Checks the RUNPATH and RPATH of every ELF program and shared object in the folders given (searched
through, symbolic links not followed): each entry must be an absolute folder or one relative to the file's
own ($ORIGIN). An empty entry makes the loader search the current folder, and a relative one a folder
below it: whoever chooses the current folder would choose the libraries loaded.

usage: tools/check_runpaths.py FOLDER_OR_FILE...
Prints how many files it read; fails (exit status 1) naming each file and entry refused.
"""
import re
import subprocess
import sys
from pathlib import Path

SEARCH_PATH = re.compile(r"\((RPATH|RUNPATH)\)\s+[^\[]*\[(.*)\]")


def is_elf(path: Path) -> bool:
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def elf_files(roots: list[Path]) -> list[Path]:
    files = []
    for root in roots:
        candidates = [root] if root.is_file() else sorted(root.rglob("*"))
        files += [f for f in candidates if f.is_file() and not f.is_symlink() and is_elf(f)]
    return files


def refused_entries(path: Path) -> list[str]:
    """The entries of the file's RPATH and RUNPATH that are neither absolute nor $ORIGIN-relative."""
    done = subprocess.run(["readelf", "-d", "-W", str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"readelf cannot read {path}: {done.stderr.strip()}")
    refused = []
    for match in SEARCH_PATH.finditer(done.stdout):
        kind, value = match.groups()
        for entry in value.split(":"):
            if not entry.startswith(("/", "$ORIGIN", "${ORIGIN}")):
                refused.append(f"{kind} entry {entry!r} in [{value}]")
    return refused


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    files = elf_files([Path(a) for a in sys.argv[1:]])
    failed = False
    for path in files:
        for entry in refused_entries(path):
            print(f"check_runpaths: {path}: {entry}", file=sys.stderr)
            failed = True
    print(f"check_runpaths: {len(files)} files read")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
