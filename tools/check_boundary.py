#!/usr/bin/env python3
"""Checks that the bodies behind the generated error boundary finish no errors themselves.

usage: check_boundary.py SOURCE_ROOT

A body behind the boundary (vell::bodies::work::<function> of the agent's bodies, vell::handlers::work::
<function> of the plug-in's own handlers, declared for the boundaries of core/functions.txt) answers
its value or a Status; its wrapper finishes it as the function's errors column says. So the sources that
define such bodies (those that include one of the headers that declare them) may name neither the
last-error record nor the result text and its error form: a body of a "record" function that wrote the
result text's error, a body of a "result" function that wrote the record (its wrapper records only the
fault of a filled container it hands back), or one that finished its own style's errors beside its
wrapper, would report its errors twice or the wrong way. Prints each such use and exits 1 when there is
one.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import RECORD_FINISHERS, RESULT_FINISHERS  # noqa: E402

BOUNDARY_HEADERS = ('#include "media/bodies/boundary_bodies.h"', '#include "core/handlers/handler_bodies.h"',
                    '#include "files/handler_bodies.h"', '#include "media/bodies/handler_bodies.h"')
# What finishes errors, and whose it is.
FINISHERS = {**{name: "the last-error record" for name in RECORD_FINISHERS},
             **{name: "the result text" for name in RESULT_FINISHERS}}
FINISHER = re.compile(r"\b(" + "|".join(FINISHERS) + r")\b")
# The wrappers themselves live beside the bodies and are generated: they are the boundary.
WRAPPERS = {"media/bodies/boundaries.cpp", "core/handlers/handler_boundaries.cpp", "files/handler_boundaries.cpp",
            "media/bodies/handler_boundaries.cpp"}
# The libraries that hold bodies behind the boundary.
FOLDERS = ("media", "core", "files")


def code_of(line: str) -> str:
    """The line without its comment (the bodies' comments may name what they do not call)."""
    return line.split("//", 1)[0]


def check(root: Path) -> list[str]:
    problems = []
    for path in sorted(p for folder in FOLDERS for p in root.glob(f"{folder}/**/*.cpp")):
        relative = path.relative_to(root).as_posix()
        text = path.read_text(encoding="utf-8", errors="replace")
        if relative in WRAPPERS or not any(header in text for header in BOUNDARY_HEADERS):
            continue
        for number, line in enumerate(text.splitlines(), 1):
            if found := FINISHER.search(code_of(line)):
                name = found.group(1)
                problems.append(f"{relative}:{number}: a body behind the error boundary uses {name} "
                                f"({FINISHERS[name]}); answer a Status or the answer and let its wrapper "
                                "finish it")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
