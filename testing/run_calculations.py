#!/usr/bin/env python3
"""Runs calculation scripts through vellhost and compares what they answer with what the scripts expect.

usage: run_calculations.py --vellhost PROGRAM --bundle DIR [--in-process] [--wine WINE_SH ROOT [--wine-32]]
                           [--update] [--step-timeout S] SCRIPT...

A calculation script (testing/calculations/<family>.calc) is a transcript: each step is followed by the
lines it answers.

    # a comment
    % --click 120,80            options of vellhost for the case (before its first step)
    % env NAME=value            an environment variable of the case
    % needs agent               the case is left out for the plug-in that runs every body itself
    % windows FROM TO           under Wine, the Windows form TO of a path's form FROM: it replaces FROM in
                                the calculations, their answers and the options (not in shell commands)
    % exit 1                    the exit status vellhost ends the case with (0 when not given)
    % limit file-size BYTES     the largest file vellhost and its agent may write (RLIMIT_FSIZE, with
                                SIGXFSZ at its default); the case is left out under Wine
    === a case                  a case: a fresh sandbox and a fresh vellhost
    > Vell_GetName ( "a.txt" )  a calculation, followed by its result (a "$name = ..." line keeps a value
    a.txt                       and answers nothing)
    ! cat Volumes/Data/a.txt    a shell command in the sandbox, followed by what it prints
    alpha

What stands before the first case is the setup of every case: its steps run (and are checked) at the start
of each. vellhost starts (and sends Init) at a case's first calculation, after the shell commands before it. The sandbox is a new temporary folder, the current folder of every step, holding home/ (HOME),
Volumes/ (the volumes folder, with the volume Data) and opener.sh (the opener: it appends its arguments to
opened.txt); the boot volume is named Linux, and TMPDIR is the sandbox. "@ROOT@" stands for the sandbox's
path in steps and in answers (in answers also for that path with "\\" separators, as Windows writes it), "@FILES@" in steps for the folder files/ beside the script (the media files
and such that the steps copy into the sandbox), "@ANY@" in an answer for any text. Blank lines at the end of an answer do
not count, and an answer ends at the next line that begins with "> ", "! ", "% ", "#" or "=== ".
Messages of vellhost itself (on standard error) are part of the answer of the step that caused them,
without the line numbers of its standard input.

With --wine, vellhost.exe and the Windows plug-in run under Wine in the session of ROOT
(tools/windows/wine.sh attach), talking on standard input and output as vellhost does here; the bundle's
path is given as Wine's drive Z: sees it, and the sandbox is the Windows temporary folder (TEMP and TMP)
of vellhost.exe and of the agent it starts. With --wine-32 as well, the plug-in's agent is an i686 program
(Drossel32.exe): where the kernel runs no 32-bit programs, the scripts are skipped (status 77) with a line
that says why.

--update writes the answers the scripts get into them (keeping lines that match, wildcards included):
the way to write the expected answers of new steps, to be read before they are committed. It names each
script it changed ("...: updated"); what else goes wrong in a case (an exit status, a host that does not
end) still fails it.
"""
from __future__ import annotations

import argparse
import dataclasses
import os
import queue
import resource
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

STEP_PREFIXES = ("> ", "! ")
ENDS_ANSWER = ("> ", "! ", "% ", "#", "=== ")
SYNC = '"@@sync@@"'
SYNC_LINE = "@@sync@@"
# Where in its standard input vellhost read a calculation it reports: the step it answers says it better.
HOST_LOCATION = re.compile(r"^vellhost: (-|\S*/calculations\.txt):\d+: ")
STEP_TIMEOUT = 120  # seconds for one step (a dialog or a download waits at most this long)


@dataclasses.dataclass
class Step:
    line: int
    text: str  # the step's line, "> ..." or "! ..."
    expected: list[str]  # the answer's lines, blank lines at its end left out
    trailing: list[str]  # those blank lines and what follows up to the next step (kept by --update)


@dataclasses.dataclass
class Case:
    title: str
    line: int
    options: list[str] = dataclasses.field(default_factory=list)
    steps: list[Step] = dataclasses.field(default_factory=list)


def ends_answer(line: str) -> bool:
    return line.startswith(ENDS_ANSWER) or line.strip() == ">"


def parse(path: Path) -> tuple[Case, list[Case], list[str]]:
    """The setup, the cases and the file's lines."""
    lines = path.read_text(encoding="utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    setup = Case("setup", 0)
    cases: list[Case] = []
    current = setup
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("=== "):
            current = Case(line[4:].strip(), i + 1)
            cases.append(current)
        elif line.startswith("% "):
            if current.steps:
                raise SystemExit(f"{path}:{i + 1}: an option after the case's first step")
            current.options.append(line[2:].strip())
        elif line.startswith(STEP_PREFIXES):
            j = i + 1
            while j < len(lines) and not ends_answer(lines[j]):
                j += 1
            answer = lines[i + 1:j]
            end = len(answer)
            while end > 0 and answer[end - 1].strip() == "":
                end -= 1
            current.steps.append(Step(i + 1, line, answer[:end], answer[end:]))
            i = j
            continue
        elif line.strip() and not line.startswith("#"):
            raise SystemExit(f"{path}:{i + 1}: not a step, an option, a case or a comment: {line!r}")
        i += 1
    return setup, cases, lines


class Sandbox:
    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="vellcalc-")).resolve()
        (self.root / "home").mkdir()
        (self.root / "Volumes" / "Data").mkdir(parents=True)
        opener = self.root / "opener.sh"
        opener.write_text(f'#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a"; done >> "{self.root}/opened.txt"\n')
        opener.chmod(0o700)

    def environment(self, extra: dict[str, str]) -> dict[str, str]:
        env = dict(os.environ)
        for name in ("VELLARION_TRASH_FOLDER", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "VELLARION_ANSWERS",
                     "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env.update(HOME=str(self.root / "home"), VELLARION_VOLUMES_FOLDER=str(self.root / "Volumes"),
                   VELLARION_BOOT_VOLUME_NAME="Linux", VELLARION_OPENER=str(self.root / "opener.sh"),
                   TMPDIR=str(self.root))
        env.update(extra)
        return env

    def remove(self):
        # Folders the steps made unwritable still go.
        for folder, _, _ in os.walk(self.root):
            try:
                os.chmod(folder, 0o700)
            except OSError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


class Host:
    """A vellhost fed one step at a time on standard input."""

    def __init__(self, command: list[str], env: dict[str, str], cwd: Path, timeout: float,
                 file_size_limit: int | None = None):
        self.timeout = timeout

        def limit():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env, cwd=cwd, text=True, bufsize=1,
                                        preexec_fn=limit)
        self.lines: queue.Queue[str | None] = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.ended = False

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n").rstrip("\r"))
        self.lines.put(None)

    def answer(self, calculation: str | None) -> list[str]:
        """Sends the calculation (none: nothing, just what came so far) and answers the lines that came
        before the host answered the sync that follows it."""
        if self.ended:
            return []
        try:
            if calculation is not None:
                self.process.stdin.write(calculation + "\n")
            self.process.stdin.write(SYNC + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            pass
        lines = []
        while True:
            try:
                line = self.lines.get(timeout=self.timeout)
            except queue.Empty:
                raise SystemExit(f"no answer within {self.timeout} s to {calculation!r}")
            if line is None:
                self.ended = True
                return lines
            if line == SYNC_LINE and lines and lines[-1] == "> " + SYNC:
                return lines[:-1]
            lines.append(line)

    def finish(self) -> tuple[list[str], int]:
        rest = []
        try:
            if not self.ended:
                self.process.stdin.close()
                while (line := self.lines.get(timeout=self.timeout)) is not None:
                    rest.append(line)
            return rest, self.process.wait(timeout=self.timeout)
        except (queue.Empty, subprocess.TimeoutExpired):
            raise SystemExit(f"vellhost did not end within {self.timeout} s of its last step")

    def stop(self):
        """Ends the host when it still runs: a step that failed or timed out leaves it running."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def matches(expected: str, actual: str) -> bool:
    if "@ANY@" not in expected:
        return expected == actual
    pattern = ".*".join(re.escape(part) for part in expected.split("@ANY@"))
    return re.fullmatch(pattern, actual) is not None


@dataclasses.dataclass
class CaseRun:
    """What a case runs with, and what it found."""

    options: list[str]  # vellhost's
    env: dict[str, str]
    status: int  # the exit status expected of vellhost
    files: str
    root: str
    line: int  # the case's
    windows: list[tuple[str, str]]  # the Windows forms of paths, under Wine (else none)
    file_size_limit: int | None = None
    failures: list[str] = dataclasses.field(default_factory=list)
    wrong_answers: list[str] = dataclasses.field(default_factory=list)  # those failures that --update mends
    answers: dict[int, list[str]] = dataclasses.field(default_factory=dict)

    @property
    def windows_root(self) -> str:
        return self.root.replace("/", "\\")

    def step_text(self, step: Step) -> str:
        text = self.in_windows_forms(step.text) if step.text.startswith("> ") else step.text
        return text.replace("@ROOT@", self.root).replace("@FILES@", self.files)

    def in_windows_forms(self, text: str) -> str:
        for linux_form, windows_form in self.windows:
            text = text.replace(linux_form, windows_form)
        return text

    def shell(self, text: str, timeout: float) -> list[str]:
        done = subprocess.run(["/bin/sh", "-c", text[2:]], cwd=self.root, env=self.env, capture_output=True,
                              text=True, timeout=timeout)
        return (done.stdout + done.stderr).split("\n")

    def check(self, path: Path, step: Step, answer: list[str]):
        # Windows writes the sandbox's path with its own separators.
        answer = [HOST_LOCATION.sub("vellhost: ", line.replace(self.root, "@ROOT@").replace(self.windows_root, "@ROOT@"))
                  for line in answer]
        while answer and answer[-1].strip() == "":
            answer.pop()
        self.answers[step.line] = answer
        expected = step.expected
        if step.text.startswith("> "):
            expected = [self.in_windows_forms(line) for line in expected]
        if len(answer) != len(expected) or not all(map(matches, expected, answer)):
            self.failures.append(f"{path}:{step.line}: {step.text}\n  expected: {expected}\n  answered: {answer}")
            self.wrong_answers.append(self.failures[-1])

    def check_exit(self, path: Path, rest: list[str], exit_status: int):
        if rest:
            self.failures.append(f"{path}:{self.line}: after the last step: {rest}")
        if exit_status != self.status:
            self.failures.append(f"{path}:{self.line}: vellhost ended with {exit_status}, not {self.status}")


def prepare_case(path: Path, setup: Case, case: Case, sandbox: Sandbox, wine: bool) -> CaseRun:
    options, env, status, windows = [], {}, 0, []
    file_size_limit = None
    files = str(path.parent.resolve() / "files")
    all_options = setup.options + case.options
    if wine:
        for option in all_options:
            words = shlex.split(option)
            if words[:1] == ["windows"]:
                if len(words) != 3:
                    raise SystemExit(f"{path}:{case.line}: a Windows form is \"% windows FROM TO\": {option!r}")
                windows.append((words[1], words[2]))
    for option in all_options:
        for linux_form, windows_form in windows:
            option = option.replace(linux_form, windows_form)
        words = shlex.split(option.replace("@ROOT@", str(sandbox.root)).replace("@FILES@", files))
        if words[:1] == ["windows"]:
            continue
        if words[:1] == ["env"]:
            name, _, value = words[1].partition("=")
            env[name] = value
        elif words[:1] == ["exit"]:
            status = int(words[1])
        elif words[:2] == ["limit", "file-size"]:
            file_size_limit = int(words[2])
        elif words != ["needs", "agent"]:
            options += words
    return CaseRun(options, sandbox.environment(env), status, files, str(sandbox.root), case.line, windows,
                   file_size_limit)


def run_case(args, path: Path, setup: Case, case: Case) -> tuple[list[str], dict[int, list[str]]]:
    """The case's failures (with --update, those other than wrong answers, which it writes), and the
    answers of its steps by line (for --update)."""
    sandbox = Sandbox()
    try:
        run = prepare_case(path, setup, case, sandbox, bool(args.wine))
        if args.update and run.windows:
            # The answers would go into the script in their Windows forms.
            return [f"{path}:{case.line}: --update does not run under Wine a case with Windows forms"], {}
        run_case_on_input(args, path, setup.steps + case.steps, run)
        if args.update:
            return [f for f in run.failures if f not in run.wrong_answers], run.answers
        return run.failures, run.answers
    finally:
        sandbox.remove()


def windows_path(path: str) -> str:
    """A path of this machine as a Windows program sees it, on Wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_case_on_input(args, path: Path, steps: list[Step], run: CaseRun):
    """The case's steps, each sent to one vellhost on its standard input as it comes."""
    host = None
    try:
        command = [args.vellhost, "--bundle", args.bundle, *run.options, "--script", "-"]
        env = run.env
        if args.wine:
            wine_sh, wine_root = args.wine
            # Wine gives a program it starts the temporary folder of its registry, whatever the environment
            # says: cmd sets the sandbox as TEMP and TMP for vellhost.exe, whose agent inherits them.
            windows_root = "Z:" + run.windows_root
            program = [windows_path(args.vellhost), "--bundle", "Z:" + args.bundle, *run.options, "--script", "-"]
            if any(c in word for word in program for c in "&|<>^%"):
                raise SystemExit(f"{path}:{run.line}: cmd would read a character of the options: {program}")
            command = [wine_sh, wine_root, "attach-32" if args.wine_32 else "attach", "cmd", "/c",
                       "set", f"TEMP={windows_root}&&", "set", f"TMP={windows_root}&&", *program]
            # Wine keeps a folder of its own in TMPDIR.
            env = dict(env, TMPDIR=wine_root)
        root = run.root
        before = []
        for step in steps:
            text = run.step_text(step)
            if step.text.startswith("> "):
                if host is None:
                    host = Host(command, env, Path(root), args.step_timeout, run.file_size_limit)
                    before = host.answer(None)  # what the host says at its start (a refused Init, say)
                answer = host.answer(text[2:])
                if answer and answer[0] == text:
                    answer = answer[1:]  # the host's echo of the calculation
            else:
                if host is not None:
                    host.answer(None)  # everything before the command has been answered
                answer = run.shell(text, args.step_timeout)
            run.check(path, step, before + answer)
            before = []
        if host is None:
            host = Host(command, env, Path(root), args.step_timeout, run.file_size_limit)
        rest, exit_status = host.finish()
        run.check_exit(path, rest, exit_status)
    finally:
        if host is not None:
            host.stop()


def update(path: Path, lines: list[str], steps: list[Step], answers: dict[int, list[str]]) -> bool:
    """Writes the answers into the script; whether that changed it."""
    by_line = {s.line: s for s in steps}
    out: list[str] = []
    i = 0
    while i < len(lines):
        step = by_line.get(i + 1)
        if step is None:
            out.append(lines[i])
            i += 1
            continue
        out.append(lines[i])
        answer = answers.get(step.line, step.expected)
        if len(answer) == len(step.expected) and all(map(matches, step.expected, answer)):
            answer = step.expected
        out += answer + step.trailing
        i += 1 + len(step.expected) + len(step.trailing)
    text = "\n".join(out) + "\n"
    if text == path.read_text(encoding="utf-8"):
        return False
    path.write_text(text, encoding="utf-8")
    return True


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vellhost", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--in-process", action="store_true", help="the bundle runs every body itself")
    parser.add_argument("--wine", nargs=2, metavar=("WINE_SH", "ROOT"),
                        help="run vellhost.exe under Wine (tools/windows/wine.sh and its root)")
    parser.add_argument("--wine-32", action="store_true",
                        help="under Wine, the plug-in's agent is an i686 program (skipped where none runs)")
    parser.add_argument("--update", action="store_true", help="write the answers into the scripts")
    parser.add_argument("--step-timeout", type=float, default=STEP_TIMEOUT, metavar="S",
                        help=f"seconds one step may take ({STEP_TIMEOUT} when not given)")
    parser.add_argument("scripts", nargs="+", type=Path)
    args = parser.parse_args()
    args.vellhost = str(Path(args.vellhost).resolve())
    args.bundle = str(Path(args.bundle).resolve())
    if args.wine_32 and not args.wine:
        parser.error("--wine-32 goes with --wine")
    if args.wine:
        args.wine = [str(Path(part).resolve()) for part in args.wine]
    if args.wine_32:
        check = subprocess.run([*args.wine, "check-32"], capture_output=True, text=True)
        if check.returncode != 0:
            print((check.stdout + check.stderr).strip())
            return check.returncode
    failed = 0
    for path in args.scripts:
        setup, cases, lines = parse(path)
        answers: dict[int, list[str]] = {}
        for case in cases or [Case(path.stem, 0)]:
            if args.in_process and "needs agent" in case.options:
                continue
            if args.wine and any(option.startswith("limit file-size") for option in case.options):
                continue
            failures, case_answers = run_case(args, path, setup, case)
            for line, answer in case_answers.items():
                answers.setdefault(line, answer)
            for failure in failures:
                print(failure)
            failed += bool(failures)
        if args.update and update(path, lines, setup.steps + [s for c in cases for s in c.steps], answers):
            print(f"{path}: updated")
    if failed:
        print(f"{failed} case(s) failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
