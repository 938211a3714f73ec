#!/usr/bin/env python3
"""Writes the list of calls of the case "every forwarded function reaches its body" in
testing/calculations/forwarded.calc from the function table.

usage: update_forwarded_case.py FUNCTIONS CALC [--check]

The case calls every function that the plug-in forwards to the agent, in the order of their ids, each as
a block: Vell_ExtractInfo (which clears the last-error record), the function, and Vell_GetLastError, each
followed by its answer. A function the case already calls keeps its block as it stands; a new one gets a
block that calls it with its least count of parameters, each "a", and no answers yet (run_calculations.py
--update writes them); a function that is no longer forwarded loses its block. With --check nothing is
written: it exits 1 when the case is not what the tables make.
"""
from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import read_table  # noqa: E402
from tables import TableError, run  # noqa: E402

CASE = "=== every forwarded function reaches its body"
CLEAR = '> Vell_ExtractInfo ( "a" ; 1 )'
CALL = re.compile(r"^> (Vell_[A-Za-z]+)")


def forwarded_functions(functions: Path) -> list[tuple[str, int]]:
    """The forwarded functions and their least counts of parameters, in the order of their ids."""
    table = read_table(functions)
    forwarded = sorted((c for c in table.calls if c.function_id >= 0), key=lambda c: c.function_id)
    return [(c.function, table.function(c.function).min_args) for c in forwarded]


def new_block(function: str, min_args: int) -> list[str]:
    parameters = " ; ".join(['"a"'] * min_args)
    call = f"{function} ( {parameters} )" if min_args else function
    return [CLEAR, "a", f"> {call}", "> Vell_GetLastError"]


def blocks_of(lines: list[str], path: Path) -> dict[str, list[str]]:
    """The case's blocks by the function each calls."""
    blocks: dict[str, list[str]] = {}
    current: list[str] = []
    for line in lines + [CLEAR]:
        if line == CLEAR and current:
            while current and not current[-1].strip():
                current.pop()
            called = [m.group(1) for m in map(CALL.match, current[1:]) if m and m.group(1) != "Vell_GetLastError"]
            if len(called) != 1:
                raise TableError(f"{path}: a block of the forwarded case calls {called or 'nothing'}, "
                                 "not one function")
            blocks[called[0]] = current
            current = []
        current.append(line)
    return blocks


def updated(text: str, forwarded: list[tuple[str, int]], path: Path) -> str:
    lines = text.split("\n")
    if CASE not in lines:
        raise TableError(f"{path}: no case '{CASE[4:]}'")
    start = lines.index(CASE) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("=== ")), len(lines))
    body = lines[start:end]
    if body and body[0] != CLEAR:
        raise TableError(f"{path}: the forwarded case must begin with {CLEAR}")
    blocks = blocks_of(body, path)
    case = []
    for function, min_args in forwarded:
        case += blocks.get(function) or new_block(function, min_args)
    separator = [""] if end < len(lines) else []
    return "\n".join(lines[:start] + case + separator + lines[end:])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("functions", type=Path)
    parser.add_argument("calc", type=Path)
    parser.add_argument("--check", action="store_true", help="write nothing; exit 1 when the case differs")
    args = parser.parse_args()
    text = args.calc.read_text(encoding="utf-8")
    new = updated(text, forwarded_functions(args.functions), args.calc)
    if new == text:
        return 0
    if args.check:
        print(f"{args.calc}: the case '{CASE[4:]}' does not call the forwarded functions of "
              f"{args.functions}: run tools/update_forwarded_case.py", file=sys.stderr)
        return 1
    args.calc.write_text(new, encoding="utf-8")
    return 0


if __name__ == "__main__":
    run(main)
