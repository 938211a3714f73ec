#!/usr/bin/env python3
"""Checks which shared libraries the dynamic loader maps for a program or module: the closure of its
DT_NEEDED entries, each resolved as the loader resolves it (the needing file's RPATH when it has no
RUNPATH, LD_LIBRARY_PATH, its RUNPATH, the ldconfig cache, the loader's system folders), read with
readelf.

usage: tools/check_needed_libraries.py FILE [--list] [--refuse NAME]...
Prints how many libraries the closure holds, and with --list each of them (in the loader's order of
finding them, breadth first) with the file it resolves to and the file that needs it; fails (exit status 1) naming each refused library in it and
the file that needs it. NAME matches a library's file name up to its first dot ("libavcodec" matches
libavcodec.so.59). A needed library that cannot be found fails too: the loader would refuse the file.
"""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

DYNAMIC_ENTRY = re.compile(r"\((NEEDED|RPATH|RUNPATH)\)\s+[^\[]*\[(.*)\]")


def dynamic_entries(path: Path) -> dict[str, list[str]]:
    """The file's NEEDED names and its RPATH and RUNPATH folders ($ORIGIN made its folder)."""
    done = subprocess.run(["readelf", "-d", "-W", str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"readelf cannot read {path}: {done.stderr.strip()}")
    entries: dict[str, list[str]] = {"NEEDED": [], "RPATH": [], "RUNPATH": []}
    origin = str(path.resolve().parent)
    for line in done.stdout.splitlines():
        match = DYNAMIC_ENTRY.search(line)
        if not match:
            continue
        kind, value = match.groups()
        if kind == "NEEDED":
            entries[kind].append(value)
        else:
            entries[kind] += [f.replace("$ORIGIN", origin).replace("${ORIGIN}", origin)
                              for f in value.split(":") if f]
    return entries


def elf_class(path: Path) -> int:
    """1 for a 32-bit ELF file, 2 for a 64-bit one, 0 for anything else."""
    with open(path, "rb") as file:
        head = file.read(5)
    return head[4] if len(head) == 5 and head[:4] == b"\x7fELF" else 0


def system_folders(path: Path) -> list[str]:
    """The loader's own search folders, as it lists them (the loader of the file, or of /bin/sh for a
    module that names none)."""
    folders = []
    for program in (path, Path("/bin/sh")):
        done = subprocess.run(["readelf", "-l", "-W", str(program)], capture_output=True, text=True)
        interpreter = re.search(r"program interpreter: ([^\]]+)\]", done.stdout)
        if interpreter:
            help_text = subprocess.run([interpreter.group(1), "--help"], capture_output=True, text=True).stdout
            folders = re.findall(r"^\s+(\S+) \(system search path\)", help_text, re.MULTILINE)
            break
    return folders or ["/lib", "/usr/lib"]


def ldconfig_cache() -> dict[str, list[str]]:
    """The loader's cache: each library name with its files (of every word size)."""
    done = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True)
    cache: dict[str, list[str]] = {}
    for line in done.stdout.splitlines():
        match = re.match(r"\s+(\S+) \([^)]*\) => (\S+)", line)
        if match:
            cache.setdefault(match.group(1), []).append(match.group(2))
    return cache


def resolve(name: str, needer: dict[str, list[str]], word_size: int, cache: dict[str, list[str]],
            system: list[str]) -> Path | None:
    """The file the loader maps for the name: the first of the word size of the needing file."""
    if "/" in name:
        candidates = [Path(name)]
    else:
        folders = [] if needer["RUNPATH"] else list(needer["RPATH"])
        folders += [f for f in os.environ.get("LD_LIBRARY_PATH", "").split(":") if f]
        folders += needer["RUNPATH"]
        candidates = [Path(folder) / name for folder in folders]
        candidates += [Path(file) for file in cache.get(name, [])]
        candidates += [Path(folder) / name for folder in system]
    for candidate in candidates:
        if candidate.is_file() and elf_class(candidate) == word_size:
            return candidate
    return None


def closure(path: Path) -> tuple[dict[str, tuple[str, Path]], list[str]]:
    """Each library of the closure by name, in the order found, with the name of a file that needs it and
    the file it resolves to; and the names that could not be found."""
    cache = ldconfig_cache()
    system = system_folders(path)
    word_size = elf_class(path)
    needed_by: dict[str, tuple[str, Path]] = {}
    missing: list[str] = []
    pending = [(path, dynamic_entries(path))]
    while pending:
        file, entries = pending.pop(0)
        for name in entries["NEEDED"]:
            if name in needed_by or name in missing:
                continue
            found = resolve(name, entries, word_size, cache, system)
            if found is None:
                missing.append(name)
                continue
            needed_by[name] = (file.name, found)
            pending.append((found, dynamic_entries(found)))
    return needed_by, missing


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("file", type=Path)
    parser.add_argument("--list", action="store_true", help="list the libraries, not only count them")
    parser.add_argument("--refuse", action="append", default=[])
    args = parser.parse_args()
    needed_by, missing = closure(args.file)
    refused = sorted(name for name in needed_by if name.split(".")[0] in args.refuse)
    print(f"{args.file.name} loads {len(needed_by)} shared libraries")
    if args.list:
        for name, (needer, found) in needed_by.items():
            print(f"  {name} => {found} (needed by {needer})")
    for name in missing:
        print(f"{name} is needed but not found", file=sys.stderr)
    for name in refused:
        print(f"{name} is loaded (needed by {needed_by[name][0]})", file=sys.stderr)
    return 1 if refused or missing else 0


if __name__ == "__main__":
    sys.exit(main())
