"""The syntax every table of the tree shares, and the one way generated files are written.

A table is a text file of rows: blank lines and lines starting with "#" are skipped, a line "[name]"
starts a section, and every other line is a row of cells separated by "|" (blanks around a cell do not
count). A row knows where it stands, so a generator can say which line it cannot use.
"""
from __future__ import annotations

import dataclasses
import sys
from pathlib import Path
from typing import Callable, NoReturn


class TableError(Exception):
    pass


@dataclasses.dataclass
class Row:
    path: Path
    line: int
    section: str | None
    text: str

    def where(self) -> str:
        return f"{self.path}:{self.line}"

    def fail(self, message: str) -> NoReturn:
        raise TableError(f"{self.where()}: {message}")

    def cells(self, count: int | None = None) -> list[str]:
        """The row's cells; with a count, exactly that many, the last taking the rest of the line."""
        cells = [c.strip() for c in self.text.split("|", count - 1 if count else -1)]
        if count is not None and len(cells) != count:
            self.fail(f"expected {count} cells separated by '|'")
        return cells


def read_rows(path: Path, sections: tuple[str, ...] | None = None) -> list[Row]:
    """The rows of a table; with `sections`, only those sections may appear (rows before the first
    section are then refused)."""
    rows = []
    section = None
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            if sections is not None and section not in sections:
                raise TableError(f"{path}:{number}: unknown section [{section}]")
            continue
        if sections is not None and section is None:
            raise TableError(f"{path}:{number}: a row outside a section")
        rows.append(Row(Path(path), number, section, raw.rstrip()))
    return rows


def write_if_changed(path: Path, text: str) -> None:
    """Writes the file only when its text changes, so that what depends on it is not rebuilt for nothing."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def generated_note(generator: str, *sources: str) -> str:
    """The first line of a generated file."""
    return f"// Generated from {' and '.join(sources)} by tools/{generator}. Do not edit."


def wide_literal(text: str, prefix: str, quote: str, non_ascii: str) -> str:
    """A UTF-16 string literal of C++ (prefix u, quote \\") or of a resource script (prefix L, quote \"\"):
    backslashes and line breaks escaped, other controls and non-ASCII characters in the form non_ascii
    ("\\u{:04X}", "\\x{:04X}")."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append(quote)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ord(ch) < 0x20 or ord(ch) > 0x7E:
            out.append(non_ascii.format(ord(ch)))
        else:
            out.append(ch)
    return prefix + '"' + "".join(out) + '"'


def run(main: Callable[[], int]) -> NoReturn:
    """Runs a generator's main; a table it cannot use ends it with the message and status 1."""
    try:
        sys.exit(main())
    except (TableError, ValueError) as error:
        print(error, file=sys.stderr)
        sys.exit(1)
