#!/usr/bin/env python3
"""Checks that every include stays within its library's layer (layers.txt).

usage: check_layers.py SOURCE_ROOT [--sources MAP]...

Each source file belongs to the library whose folder holds it (the longest folder of layers.txt that
is a prefix of its path). An include of a file of another library is allowed only when the including
library builds on that library, directly or through the libraries it builds on. Both include forms are
checked: "..." always, <...> when it names a file of the tree or a file in one of its folders (a
library's include path shows the folders its row allows under their own names, so <core/x.h> names the
same file as "core/x.h"; the build refuses the others, cmake/Layers.cmake, and this check also refuses
a generated file of theirs and an include that reaches them by a relative name, "../core/x.h"). A generated file belongs to the library of its folder (a generated core/x.inc to the
library of core/). Prints every include that reaches upward or sideways and exits 1 when there is one.

A source map (written by the build at configure time, cmake/LayerSources.cmake) says which sources each
target compiles: lines "folder<TAB>source", the folder of the CMakeLists.txt that makes the target. A
target's library is that of its folder. It may compile the sources of its own library and those of the
libraries it builds on (which the check holds to their own, narrower row); a source of any other library
is refused, as is a source of no library in a library's target and the other way round. A file compiled
into a library's target must also keep to that library's row.

Tests (files named *_test*, test_*, and what the folders testing/, testagent/, testplugin/ and fuzz/
hold) may include any library: they drive their own through the layers above it where they need to.
Their includes must still name a file of a library.
"""
from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tables import TableError, read_rows  # noqa: E402

SOURCE_SUFFIXES = {".cpp", ".h", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)')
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


def names_a_folder_of_the_tree(root: Path, name: str, layers: Layers) -> bool:
    """Whether an include <name> reaches into the tree: a file of it on the include path, or a name in
    one of the libraries' folders (a generated file)."""
    if any((base / name).is_file() for base in [root] + [root / h for h in HEADER_ROOTS]):
        return True
    folder = Path(name).parent.as_posix()
    return folder != "." and layers.owner(folder) is not None


def resolve(root: Path, including: Path, name: str, layers: Layers, quoted: bool = True) -> str | None:
    """The path (relative to the root) of the file an include names, or of its folder for a generated
    file that the source tree does not hold. A quoted name is looked for beside the including file and
    in its library's folders first; an angled one on the include path alone."""
    own = layers.owner(including.relative_to(root).as_posix())
    roots = [root] + [root / h for h in HEADER_ROOTS]
    if quoted:
        roots = [including.parent] + roots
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


def read_source_map(path: Path) -> list[tuple[str, str]]:
    """The (target folder, source) pairs of a source map, both relative to the source root."""
    pairs = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip():
            continue
        folder, tab, source = line.partition("\t")
        if not tab or not source:
            raise TableError(f"{path}:{number}: expected 'folder<TAB>source'")
        pairs.append((folder.strip("/") or ".", source))
    return pairs


def check_sources(layers: Layers, pairs: list[tuple[str, str]], compiled_into: dict[str, set[str]]) -> list[str]:
    """Refuses each source that a target compiles from a library its own does not build on; notes in
    compiled_into the libraries each source is compiled into."""
    problems = []
    for folder, source in pairs:
        library = layers.owner(folder) if folder != "." else None
        owner = layers.owner(source)
        where = f"{folder}/CMakeLists.txt" if folder != "." else "CMakeLists.txt"
        if library is None and owner is None:
            continue
        if library is None:
            problems.append(f"{source}: a source of {owner}, compiled by {where} into a target of no library")
        elif owner is None:
            problems.append(f"{source}: a source of no library, compiled by {where} into {library}")
        elif owner not in layers.allowed[library]:
            problems.append(f"{source}: a source of {owner}, compiled by {where} into {library}, which does "
                            f"not build on {owner}")
        else:
            compiled_into.setdefault(source, set()).add(library)
    return problems


def check(root: Path, source_maps: list[Path] | None = None) -> list[str]:
    layers = Layers(root / "layers.txt")
    compiled_into: dict[str, set[str]] = {}
    problems = []
    for source_map in source_maps or []:
        problems += check_sources(layers, read_source_map(source_map), compiled_into)
    files = {p for folder in layers.folders for p in (root / folder).rglob("*")
             if p.suffix in SOURCE_SUFFIXES and p.is_file()}
    for path in sorted(files):
        relative = path.relative_to(root).as_posix()
        library = layers.owner(relative)
        # Its folder's library first, then the libraries whose targets compile it.
        libraries = [library] + sorted(compiled_into.get(relative, set()) - {library})
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted = m.group(1) is not None
            name = m.group(1) if quoted else m.group(2)
            if not quoted and not names_a_folder_of_the_tree(root, name, layers):
                continue  # a system or third-party header
            shown = f'"{name}"' if quoted else f"<{name}>"
            target = resolve(root, path, name, layers, quoted)
            used = layers.owner(target) if target else None
            if used is None:
                problems.append(f"{relative}:{number}: cannot tell which library holds {shown}")
                continue
            if is_test(relative):
                continue
            for including in libraries:
                if used not in layers.allowed[including]:
                    problems.append(f"{relative}:{number}: {including} includes {shown} of {used}, "
                                    f"which it does not build on")
                    break
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description="Checks that every include stays within its library's layer.")
    parser.add_argument("root", type=Path)
    parser.add_argument("--sources", type=Path, action="append", default=[],
                        help="a source map of the build (folder<TAB>source lines)")
    args = parser.parse_args()
    try:
        problems = check(args.root, args.sources)
    except (TableError, OSError) as error:
        print(error)
        return 1
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) or source(s) outside the layers of layers.txt")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
