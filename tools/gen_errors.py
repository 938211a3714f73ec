#!/usr/bin/env python3
"""Generates the named error codes and the code-to-message table of the error record from core/errors.txt.

usage: gen_errors.py ERRORS OUTDIR
writes OUTDIR/base/error_codes.inc: one ERROR_CODE(name, code) row per named code, and
OUTDIR/core/error_messages.inc: one ERROR_MESSAGE(low, high, "text") row per row with a message; the
messages of the [windows] section sit inside #if defined(_WIN32) (their names are there in every build).

Table rows are "code | name | message" or "low..high | - | message" (tools/tables.py); codes are decimal
or hexadecimal (0x..., read as a signed 32-bit number); the name is a C++ identifier or "-"; the message
may be empty.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from tables import TableError, generated_note, read_rows, run, write_if_changed  # noqa: E402


def parse_code(text: str, where: str) -> int:
    text = text.strip()
    try:
        value = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    except ValueError:
        raise TableError(f"{where}: bad code {text!r}")
    if value > 0x7FFFFFFF:
        value -= 1 << 32
    if not -(1 << 31) <= value <= 0x7FFFFFFF:
        raise TableError(f"{where}: code {text!r} is not a 32-bit number")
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


def read_table(path: Path):
    rows = []  # (low, high, name, text, windows_only)
    for row in read_rows(path):
        if row.section not in (None, "windows"):
            row.fail(f"unknown section [{row.section}]")
        where = row.where()
        codes, name, text = row.cells(3)
        if ".." in codes:
            low_text, high_text = codes.split("..", 1)
            low, high = parse_code(low_text, where), parse_code(high_text, where)
        else:
            low = high = parse_code(codes, where)
        if low > high:
            row.fail(f"range {codes!r} runs backwards")
        if name == "-":
            name = None
        elif not re.fullmatch(r"k[A-Z][A-Za-z0-9]*", name):
            row.fail(f"bad name {name!r}")
        elif low != high:
            row.fail("a range has no name")
        for other in rows:
            if low <= other[1] and other[0] <= high:
                row.fail(f"codes {codes!r} are already in the table")
            if name and other[2] == name:
                row.fail(f"name {name} is already in the table")
        rows.append((low, high, name, text, row.section == "windows"))
    return rows


def render(rows, row_text) -> str:
    lines = [generated_note("gen_errors.py", "core/errors.txt")]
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
    table, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    rows = read_table(table)
    every_build = [row[:4] + (False,) for row in rows]
    codes = render(every_build, lambda r: [f"ERROR_CODE({r[2]}, {r[0]})"] if r[2] else [])
    messages = render(rows, lambda r: [f"ERROR_MESSAGE({r[0]}, {r[1]}, {c_literal(r[3])})"] if r[3] else [])
    write_if_changed(outdir / "base" / "error_codes.inc", codes)
    write_if_changed(outdir / "core" / "error_messages.inc", messages)
    return 0


if __name__ == "__main__":
    run(main)
