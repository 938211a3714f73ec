#!/usr/bin/env python3
"""Checks that no source outside base/ changes an item by a path of its own walking.

usage: check_paths.py SOURCE_ROOT [--allowed FILE]

Every item a function creates, replaces, renames, moves, deletes or updates is reached through the one
resolver, base/file_place.h: it walks the path one component at a time and refuses another user's link
in a shared (sticky) folder, and the change is then made relative to the folder it opened, so no link is
looked up again. A call that changes an item by a whole path (unlink, rename, mkdir, symlink, link,
truncate, remove, rmdir, mkfifo, mknod, an open or creat that creates or empties, fopen or an output file
stream for writing, std::filesystem's remove, rename, copy and create_*) walks the path itself and
follows any link on it; a *at call is as good as the folder descriptor it is given, so one with AT_FDCWD
is refused, and so is one in a source that neither includes the resolver (base/file_place.h,
base/new_file.h) nor a header of its own folder that does.

base/ holds the resolver and is the one entry point: NewFile, ResolveFilePlace, OpenInFilePlace and
RemoveInFilePlace, and base/file_access.h's OpenPath (when it writes or creates) and RemoveFile, which
on POSIX are OpenInFilePlace and RemoveInFilePlace. Sources of tests, fuzz targets and benchmarks are
left out too. What legitimately remains is listed in the allowed file
(tools/path_calls_allowed.txt): lines "path: call  # reason", under "## heading" lines; an entry allows
every such call in that file. An entry that allows nothing is refused too, so the list only shrinks.
Prints each problem and exits 1 when there is one.
"""
from __future__ import annotations

import os
import re
import sys
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
DEFAULT_ALLOWED = TOOLS / "path_calls_allowed.txt"

SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc")
# Folders that hold no code of the product, or whose code is the resolver itself.
SKIPPED_FOLDERS = {"base", "bench", "fuzz", "tests", "testing", "tools", ".git"}
SKIPPED_NAME = re.compile(r"(_test|_tests|_test_support|_test_cases|_fuzz|_bench)\.(cpp|cc|c|h|hpp|inc)$|"
                          r"^test_.*|^fuzz_.*")

RESOLVER_HEADERS = ('#include "base/file_place.h"', '#include "base/new_file.h"')

# Calls that change the item a whole path names.
PATH_CALLS = ("unlink", "rename", "mkdir", "symlink", "link", "truncate", "remove", "rmdir", "mkfifo", "mknod",
              "creat", "lchown", "chown", "chmod", "utime", "utimes", "lutimes", "setxattr", "lsetxattr",
              "removexattr", "lremovexattr")
# The same relative to a folder descriptor.
AT_CALLS = ("unlinkat", "renameat", "renameat2", "mkdirat", "symlinkat", "linkat", "mkfifoat", "mknodat",
            "fchownat", "fchmodat", "utimensat")
OPEN_CALLS = ("open", "open64")
FILESYSTEM_CALLS = ("remove", "remove_all", "rename", "copy", "copy_file", "copy_symlink", "create_directory",
                    "create_directories", "create_symlink", "create_directory_symlink", "create_hard_link",
                    "resize_file", "permissions", "last_write_time")
# What may stand before a call's name for it to be the system's call (not a member or another library's).
NOT_A_MEMBER = r"(?<![\w.>:])(?:::|vell::|std::)?"
CALL = re.compile(NOT_A_MEMBER + r"\b(" + "|".join(PATH_CALLS + AT_CALLS + OPEN_CALLS) + r")\s*\(")
OPENAT = re.compile(NOT_A_MEMBER + r"\b(openat|openat2)\s*\(")
FOPEN = re.compile(NOT_A_MEMBER + r"\b(fopen|fopen64|freopen)\s*\(")
FILESYSTEM = re.compile(r"\b(?:std::filesystem|std::experimental::filesystem|filesystem|fs)::(" +
                        "|".join(FILESYSTEM_CALLS) + r")\s*\(")
OUTPUT_STREAM = re.compile(r"\b(?:std::)?(ofstream|fstream)\b")
CREATES = re.compile(r"\bO_(CREAT|TRUNC|TMPFILE)\b")
# An open by a whole path that writes the item, or opens a folder to change what it holds.
WRITES = re.compile(r"\bO_(CREAT|TRUNC|TMPFILE|WRONLY|RDWR|APPEND|DIRECTORY|PATH)\b")
# Words after which a name with parentheses is declared, not called.
CALLING_WORDS = {"return", "else", "do", "case", "not", "and", "or", "co_return", "throw"}


def blank(text: str) -> str:
    return "".join(ch if ch == "\n" else " " for ch in text)


# Comments and literals, in the order a reader meets them.
COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?\*/|\bR"([^(\s"]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                                r"'(?:\\.|[^'\\\n])*'", re.DOTALL)


def strip_comments_and_texts(text: str) -> str:
    """The text with comments and the contents of string and character literals blanked, every character
    kept in its place."""
    return COMMENT_OR_LITERAL.sub(lambda found: blank(found.group(0)), text)


def without_comments(text: str) -> str:
    """The text with its line comments blanked and its string literals kept (an fopen's mode is one)."""
    return re.sub(r"//[^\n]*", lambda comment: blank(comment.group(0)), text)


def arguments_at(code: str, start: int) -> str:
    """The text between the parenthesis at `start` and the one that closes it."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                return code[start + 1:i]
    return code[start + 1:]


def first_argument(arguments: str) -> str:
    depth = 0
    for i, c in enumerate(arguments):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            return arguments[:i].strip()
    return arguments.strip()


def top_level_commas(arguments: str) -> int:
    depth, commas = 0, 0
    for c in arguments:
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            commas += 1
    return commas


def is_declaration(code: str, start: int) -> bool:
    """Whether the name at `start` is declared or defined there (a type name before it)."""
    word = re.search(r"(\w+\s*[*&]?|>)$", code[:start].rstrip())
    return bool(word) and word.group(1).strip() not in CALLING_WORDS


def line_of(code: str, index: int) -> int:
    return code.count("\n", 0, index) + 1


def uses_resolver(path: Path, text: str) -> bool:
    if any(header in text for header in RESOLVER_HEADERS):
        return True
    # A header of the source's own folder that includes the resolver (output_file.h for its sources).
    for include in re.findall(r'#include "([^"]+)"', text):
        header = path.parent / Path(include).name
        if header.suffix == ".h" and header.is_file():
            if any(h in header.read_text(encoding="utf-8", errors="replace") for h in RESOLVER_HEADERS):
                return True
    return False


def problems_in(path: Path, relative: str) -> list[tuple[int, str, str]]:
    """The file's raw path calls: (line, call, why)."""
    text = path.read_text(encoding="utf-8", errors="replace")
    code = strip_comments_and_texts(text)
    found = []
    resolver = uses_resolver(path, text)
    for match in CALL.finditer(code):
        name = match.group(1)
        if is_declaration(code, match.start(1)):
            continue
        arguments = arguments_at(code, match.end() - 1)
        if name in OPEN_CALLS:
            if WRITES.search(arguments):
                found.append((line_of(code, match.start()), name,
                              "opens the item a whole path names to write it or to change what it holds"))
        elif name in AT_CALLS:
            folder = first_argument(arguments)
            if "AT_FDCWD" in folder:
                found.append((line_of(code, match.start()), name, "resolves a whole path (AT_FDCWD)"))
            elif not resolver:
                found.append((line_of(code, match.start()), name,
                              "changes an item in a folder that was not reached through base/file_place.h"))
        elif name == "remove" and top_level_commas(arguments) >= 2:
            continue  # the algorithm
        else:
            found.append((line_of(code, match.start()), name, "changes the item a whole path names"))
    for match in OPENAT.finditer(code):
        arguments = arguments_at(code, match.end() - 1)
        if not CREATES.search(arguments):
            continue
        folder = first_argument(arguments)
        if "AT_FDCWD" in folder:
            found.append((line_of(code, match.start()), match.group(1), "creates by a whole path (AT_FDCWD)"))
        elif not resolver:
            found.append((line_of(code, match.start()), match.group(1),
                          "creates in a folder that was not reached through base/file_place.h"))
    kept = without_comments(text)
    for match in FOPEN.finditer(code):
        arguments = arguments_at(kept, match.end() - 1)
        if re.search(r'"[^"]*[wa+][^"]*"', arguments):
            found.append((line_of(code, match.start()), match.group(1), "opens a whole path for writing"))
    for match in FILESYSTEM.finditer(code):
        found.append((line_of(code, match.start()), "std::filesystem::" + match.group(1),
                      "changes the item a whole path names"))
    for match in OUTPUT_STREAM.finditer(re.sub(r"(?m)^\s*#.*$", lambda line: blank(line.group(0)), code)):
        found.append((line_of(code, match.start()), match.group(1), "writes the file a whole path names"))
    return found


def sources(root: Path) -> list[Path]:
    """The sources to check, the skipped folders (and build trees) not entered."""
    found = []
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS and not f.startswith("build"))
        found += [Path(folder) / name for name in sorted(files)
                  if name.endswith(SOURCE_SUFFIXES) and not SKIPPED_NAME.search(name)]
    return found


def read_allowed(path: Path) -> tuple[dict[tuple[str, str], int], list[str]]:
    """The allowed calls, by (source, call), with the line of their entry; and the problems of the file."""
    allowed, problems = {}, []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        entry = re.fullmatch(r"(\S+):\s*(\S+)\s+#\s*(\S.*)", stripped)
        if not entry:
            problems.append(f"{path.name}:{number}: an entry is \"path: call  # reason\"")
            continue
        allowed[(entry.group(1), entry.group(2))] = number
    return allowed, problems


def check(root: Path, allowed_file: Path) -> list[str]:
    allowed, problems = read_allowed(allowed_file)
    used = set()
    for path in sources(root):
        source = path.relative_to(root).as_posix()
        for number, call, why in problems_in(path, source):
            if (source, call) in allowed:
                used.add((source, call))
                continue
            problems.append(f"{source}:{number}: {call} {why}; reach the item through base/file_place.h "
                            f"(NewFile, OpenPath, RemoveFile, ResolveFilePlace) and change it relative to its folder")
    for (source, call), number in sorted(allowed.items(), key=lambda item: item[1]):
        if (source, call) not in used:
            problems.append(f"{allowed_file.name}:{number}: {source}: {call} is allowed but not called there; "
                            "remove the entry")
    return problems


def main() -> int:
    arguments = sys.argv[1:]
    allowed_file = DEFAULT_ALLOWED
    if len(arguments) == 3 and arguments[1] == "--allowed":
        allowed_file = Path(arguments[2])
        arguments = arguments[:1]
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(Path(arguments[0]), allowed_file)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
