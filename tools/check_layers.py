#!/usr/bin/env python3
"""Checks that every include stays within its library's layer (layers.txt).

usage: check_layers.py SOURCE_ROOT

Each source file belongs to the library whose folder holds it (the longest folder of layers.txt that
is a prefix of its path). An include of a file of another library is allowed only when the including
library builds on that library, directly or through the libraries it builds on. A generated file
belongs to the library of its folder (a generated core/x.inc to the library of core/). Prints every
include that reaches upward or sideways and exits 1 when there is one.

Tests (files named *_test*, test_*, and what the folders testing/, testagent/, testplugin/ and fuzz/
hold) may include any library: they drive their own through the layers above it where they need to.
Their includes must still name a file of a library.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tables import TableError, read_rows  # noqa: E402

SOURCE_SUFFIXES = {".cpp", ".h", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Folders that hold headers included by a name without the folder: the host API's public headers.
HEADER_ROOTS = ["host/api/include"]
TEST_FOLDERS = {"testing", "testagent", "testplugin", "fuzz"}


def is_test(relative: str) -> bool:
    parts = relative.split("/")
    name = parts[-1]
    return "_test" in name or name.startswith("test_") or any(p in TEST_FOLDERS for p in parts[:-1])


class Layers:
    def __init__(self, table: Path):
        self.folders: dict[str, str] = {}  # folder -> library
        self.uses: dict[str, list[str]] = {}
        for row in read_rows(table):
            library, folders, uses = row.cells(3)
            if not library:
                row.fail("expected 'library | folders | builds on'")
            if library in self.uses:
                row.fail(f"{library} has a row already")
            for folder in folders.split():
                self.folders[folder.rstrip("/")] = library
            self.uses[library] = uses.split()
        for library, uses in self.uses.items():
            for used in uses:
                if used not in self.uses:
                    raise TableError(f"{table}: {library} builds on {used}, which has no row")
        self.allowed = {library: self._closure(library, []) for library in self.uses}

    def _closure(self, library: str, path: list[str]) -> set[str]:
        if library in path:
            raise TableError(f"layers.txt: a cycle: {' -> '.join(path + [library])}")
        out = {library}
        for used in self.uses[library]:
            out |= self._closure(used, path + [library])
        return out

    def owner(self, relative: str) -> str | None:
        """The library of a path relative to the source root (a file or a folder)."""
        best = None
        for folder, library in self.folders.items():
            if relative == folder or relative.startswith(folder + "/"):
                if best is None or len(folder) > len(best[0]):
                    best = (folder, library)
        return best[1] if best else None


def resolve(root: Path, including: Path, name: str, layers: Layers) -> str | None:
    """The path (relative to the root) of the file an include names, or of its folder for a generated
    file that the source tree does not hold."""
    own = layers.owner(including.relative_to(root).as_posix())
    roots = [including.parent, root] + [root / h for h in HEADER_ROOTS]
    roots += [root / folder for folder, library in layers.folders.items() if library == own]
    for base in roots:
        candidate = base / name
        if candidate.is_file():
            return candidate.resolve().relative_to(root.resolve()).as_posix()
    folder = Path(name).parent
    for base in [root] + [root / h for h in HEADER_ROOTS]:
        if folder.parts and (base / folder).is_dir():
            return (base / folder).resolve().relative_to(root.resolve()).as_posix()
    return None


def check(root: Path) -> list[str]:
    layers = Layers(root / "layers.txt")
    problems = []
    files = {p for folder in layers.folders for p in (root / folder).rglob("*")
             if p.suffix in SOURCE_SUFFIXES and p.is_file()}
    for path in sorted(files):
        relative = path.relative_to(root).as_posix()
        library = layers.owner(relative)
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = resolve(root, path, m.group(1), layers)
            used = layers.owner(target) if target else None
            if used is None:
                problems.append(f"{relative}:{number}: cannot tell which library holds \"{m.group(1)}\"")
            elif used not in layers.allowed[library] and not is_test(relative):
                problems.append(f"{relative}:{number}: {library} includes \"{m.group(1)}\" of {used}, "
                                f"which it does not build on")
    return problems


def main() -> int:
    root = Path(sys.argv[1])
    try:
        problems = check(root)
    except TableError as error:
        print(error)
        return 1
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) outside the layers of layers.txt")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
