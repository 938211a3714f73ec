#!/usr/bin/env python3
"""Generates the named error codes and the code-to-message table of the error record from core/errors.txt.

usage: gen_errors.py ERRORS [WINDOWS_ERRORS...] OUTDIR
writes OUTDIR/base/error_codes.inc: one ERROR_CODE(name, code) row per named code, and
OUTDIR/core/error_messages.inc: one ERROR_MESSAGE(low, high, "text") row per row with a message; the rows
of the [windows] section, and every row of the further tables (the Windows layer's own codes, which only
the Windows build reads), sit inside #if defined(_WIN32) in both.

Table lines are "code | name | message" or "low..high | - | message"; codes are decimal or hexadecimal
(0x..., read as a signed 32-bit number); the name is a C++ identifier or "-"; the message may be empty.
Blank lines and lines starting with "#" are ignored.
"""
import re
import sys
from pathlib import Path


def parse_code(text: str, where: str) -> int:
    text = text.strip()
    try:
        value = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    except ValueError:
        raise SystemExit(f"{where}: bad code {text!r}")
    if value > 0x7FFFFFFF:
        value -= 1 << 32
    if not -(1 << 31) <= value <= 0x7FFFFFFF:
        raise SystemExit(f"{where}: code {text!r} is not a 32-bit number")
    return value


def c_literal(text: str) -> str:
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.extend(f"\\{b:03o}" for b in ch.encode("utf-8"))
    return '"' + "".join(out) + '"'


def read_table(path: Path, rows, windows: bool):
    """Appends the table's rows (low, high, name, text, windows_only) to rows."""
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line or line.startswith("#"):
            continue
        if line == "[windows]":
            windows = True
            continue
        if line.count("|") < 2:
            raise SystemExit(f"{where}: expected 'code | name | message'")
        codes, name, text = (part.strip() for part in line.split("|", 2))
        if ".." in codes:
            low_text, high_text = codes.split("..", 1)
            low, high = parse_code(low_text, where), parse_code(high_text, where)
        else:
            low = high = parse_code(codes, where)
        if low > high:
            raise SystemExit(f"{where}: range {codes!r} runs backwards")
        if name == "-":
            name = None
        elif not re.fullmatch(r"k[A-Z][A-Za-z0-9]*", name):
            raise SystemExit(f"{where}: bad name {name!r}")
        elif low != high:
            raise SystemExit(f"{where}: a range has no name")
        for other in rows:
            if low <= other[1] and other[0] <= high:
                raise SystemExit(f"{where}: codes {codes!r} are already in the table")
            if name and other[2] == name:
                raise SystemExit(f"{where}: name {name} is already in the table")
        rows.append((low, high, name, text, windows))


def write_if_changed(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def render(rows, row_text) -> str:
    lines = ["// Generated from the error tables by tools/gen_errors.py. Do not edit."]
    for windows_only in (False, True):
        part = [line for row in rows if row[4] == windows_only for line in row_text(row)]
        if not part:
            continue
        if windows_only:
            lines.append("#if defined(_WIN32)")
        lines += part
        if windows_only:
            lines.append("#endif")
    return "\n".join(lines) + "\n"


def main() -> int:
    tables, outdir = [Path(a) for a in sys.argv[1:-1]], Path(sys.argv[-1])
    rows = []
    for index, table in enumerate(tables):
        read_table(table, rows, windows=index > 0)
    codes = render(rows, lambda r: [f"ERROR_CODE({r[2]}, {r[0]})"] if r[2] else [])
    messages = render(rows, lambda r: [f"ERROR_MESSAGE({r[0]}, {r[1]}, {c_literal(r[3])})"] if r[3] else [])
    write_if_changed(outdir / "base" / "error_codes.inc", codes)
    write_if_changed(outdir / "core" / "error_messages.inc", messages)
    return 0


if __name__ == "__main__":
    sys.exit(main())
