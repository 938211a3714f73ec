#!/usr/bin/env python3
"""The plug-in's agent ends with the host: vellhost.exe loads the plug-in that carries the test agent, a
forwarded call starts the agent (it answers its process id), and once vellhost.exe has sent Shutdown and
ended, no agent program runs in the Wine prefix. A host that is killed while a body holds the agent's
main thread (a playback that would go on for 30 s) sends no Shutdown: the agent's watchdog ends it
within its grace time all the same.

usage: agent_shutdown_test.py --wine WINE_SH ROOT --vellhost EXE --bundle DIR
"""
from __future__ import annotations

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

AGENT_PROGRAM = b"drossel32.exe"


def agent_processes(prefix: Path, program: bytes = AGENT_PROGRAM) -> list[int]:
    """The Linux process ids of the agent programs (or of another program) that run in the prefix."""
    found = []
    marker = b"WINEPREFIX=" + bytes(prefix) + b"\0"
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes().lower()
            environment = (entry / "environ").read_bytes() + b"\0"
        except OSError:
            continue
        if program in command and marker in environment:
            found.append(int(entry.name))
    return found


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", nargs=2, required=True)
    parser.add_argument("--vellhost", required=True)
    parser.add_argument("--bundle", required=True)
    options = parser.parse_args()
    wine_sh, root = (Path(part).resolve() for part in options.wine)
    prefix = root / "prefix"
    if agent_processes(prefix):
        print("an agent runs before the test", file=sys.stderr)
        return 1
    done = subprocess.run([str(wine_sh), str(root), "run", str(Path(options.vellhost).resolve()), "--bundle",
                           "Z:" + options.bundle, "-e", 'Vell_GetImageInfo ( "started" )'],
                          capture_output=True, text=True, timeout=120)
    if not re.fullmatch(r"[0-9]+:started\r?\n", done.stdout):
        print(f"the forwarded call answered {done.stdout!r} {done.stderr!r}", file=sys.stderr)
        return 1
    # vellhost.exe has ended; a process that the system is still taking down gets a moment.
    if not gone(prefix, 2):
        print(f"agent processes left after Shutdown: {agent_processes(prefix)}", file=sys.stderr)
        return 1
    return killed_host_ends_agent(wine_sh, root, prefix, options)


def gone(prefix: Path, seconds: float) -> bool:
    """Whether every agent program of the prefix has ended within the time."""
    deadline = time.monotonic() + seconds
    while agent_processes(prefix):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def killed_host_ends_agent(wine_sh: Path, root: Path, prefix: Path, options) -> int:
    host = subprocess.Popen([str(wine_sh), str(root), "run", str(Path(options.vellhost).resolve()), "--bundle",
                             "Z:" + options.bundle, "-e", 'Vell_PlaySound ( "stop" )'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not agent_processes(prefix) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1)  # the playback has begun on the agent's main thread
        hosts = agent_processes(prefix, b"vellhost.exe")
        if not agent_processes(prefix) or not hosts:
            print(f"the playback did not start (agents {agent_processes(prefix)}, hosts {hosts})", file=sys.stderr)
            return 1
        for pid in hosts:
            os.kill(pid, signal.SIGKILL)
        # The grace time is 5 s; the playback alone would hold the agent for 30 s.
        if not gone(prefix, 15):
            left = agent_processes(prefix)
            print(f"agent processes left 15 s after their host was killed: {left}", file=sys.stderr)
            for pid in left:
                os.kill(pid, signal.SIGKILL)
            return 1
        return 0
    finally:
        host.kill()
        host.wait()


if __name__ == "__main__":
    sys.exit(main())
