"""What the benchmarks share: a running vellhost that times calls as a host makes them, whole processes
timed with their peak memory (the host's and its agent's summed), and rounds that alternate the sides in
a random order so that a change of the machine's load falls on every side alike.

A call in a warm host is set against the reference's work as the reference reports it where it can
(ffmpeg -benchmark: its transcoding's real time; a reader that times itself), else against the
reference's whole process, its start-up included; each benchmark says which. Subtracting a start-up
measured apart leaves mostly noise where the start-up is most of the process.

Figures are medians over the rounds with their spread (lowest-highest); a ratio is ours / reference, so
below 1.0 is faster or leaner."""
import argparse
import collections
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MARKER = "end of call"


def host_environment(work):
    """The environment for vellhost: the plug-in installs its launch-agent list (naming the agent it
    starts) under a configuration folder of the benchmark's own, temporary items go to its folder."""
    env = dict(os.environ, TMPDIR=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               VELLARION_AUDIO_OUTPUT="null", VELLARION_BOOT_VOLUME_NAME="Linux")
    env.pop("VELLARION_ANSWERS", None)
    return env


def argument_parser(rounds):
    """The command line every benchmark takes: the build folder (build when not given) and how many rounds
    (this many when not given); the benchmark adds its own options."""
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=rounds)
    return parser


def built_programs(build, ops=None):
    """The absolute paths of vellhost, the bundle and (when named) an operations program in the build's
    bin folder; exits naming the first of them that is missing."""
    vellhost = os.path.abspath(os.path.join(build, "bin", "vellhost"))
    bundle = os.path.abspath(os.path.join(build, "Vellarion.bundle"))
    ops_path = os.path.abspath(os.path.join(build, "bin", ops)) if ops else None
    for needed in (vellhost, bundle) + ((ops_path,) if ops_path else ()):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build the tree first")
    return vellhost, bundle, ops_path


def descendants(pid):
    """The process and every process below it (the agent the plug-in starts, and what that starts)."""
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        try:
            for task in os.listdir(f"/proc/{current}/task"):
                with open(f"/proc/{current}/task/{task}/children") as children:
                    pending.extend(int(child) for child in children.read().split())
        except OSError:
            pass
    return found


def status_kib(pid, field):
    """A field of /proc/PID/status in KiB ("VmHWM", "VmRSS"); None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def system_shmem_kib():
    """The system's shared memory in KiB (/proc/meminfo Shmem): memory files, sealed or not, mapped or not."""
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("Shmem:"):
                return int(line.split()[1])
    return 0


class PeakMemory:
    """Polls the resident peak (VmHWM) of a process and of every process below it while it runs and sums
    the last peak read of each: the host's and its agent's memory together. A peak is monotonic, so the
    last reading of a process misses at most what it took in its last few milliseconds.

    That sum counts a memory file both processes map twice, one neither maps not at all, and adds peaks
    reached at different moments. `held` is the other measure, taken at each poll: the processes'
    anonymous memory (RssAnon) summed with the growth of the system's shared memory since the start,
    so that every memory file counts once whoever maps it; the programs' own files (libraries) are left
    out on every side. Its peak is sampled, so a spike shorter than the interval can be missed."""

    def __init__(self, pid, interval=0.003):
        self.pid, self.interval = pid, interval
        self.peaks = {}
        self.before = 0
        self.held = 0
        self.shmem_start = system_shmem_kib()
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.poll, daemon=True)
        self.thread.start()

    def poll(self):
        while not self.stopped.is_set():
            self.sample()
            time.sleep(self.interval)

    def sample(self):
        anonymous = 0
        for pid in descendants(self.pid):
            kib = status_kib(pid, "VmHWM")
            if kib is not None:
                self.peaks[pid] = max(self.peaks.get(pid, 0), kib)
            anonymous += status_kib(pid, "RssAnon") or 0
        self.held = max(self.held, anonymous + max(system_shmem_kib() - self.shmem_start, 0))

    def reset(self):
        """Starts the peaks anew from what each process holds now (the kernel's clear_refs 5), which
        `before` keeps (KiB, summed)."""
        self.stopped.set()
        self.thread.join()
        for pid in descendants(self.pid):
            try:
                with open(f"/proc/{pid}/clear_refs", "w") as reset:
                    reset.write("5")
            except OSError:
                pass
        self.peaks = {}
        self.before = sum(status_kib(pid, "VmRSS") or 0 for pid in descendants(self.pid))
        self.held = 0
        self.shmem_start = system_shmem_kib()
        self.stopped.clear()
        self.thread = threading.Thread(target=self.poll, daemon=True)
        self.thread.start()

    def stop(self):
        """The last peak (KiB) read of each process, by process id."""
        self.sample()
        self.stopped.set()
        self.thread.join()
        return dict(self.peaks)


def run_process(command, env=None, check=None, reported=None, held=None):
    """Runs a whole program: its wall time and the peak memory (KiB) of it and of what it started,
    summed (polled: the kernel's own figure for a child counts the benchmark's memory before the exec).
    With `reported` (ReportedTimes), the time the program reports of its own work is kept there too; with
    `held` (a list), PeakMemory's held peak (KiB) is appended to it. A program that fails, or whose
    outcome `check` (given its output) refuses, ends the run."""
    with tempfile.TemporaryFile() as output:
        began = time.perf_counter()
        process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env)
        memory = PeakMemory(process.pid)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - began
        process.returncode = os.waitstatus_to_exitcode(status)
        peak = sum(memory.stop().values())
        if held is not None:
            held.append(memory.held)
        output.seek(0)
        text = output.read().decode(errors="replace")
    if process.returncode != 0 or "$-" in text or (check and not check(text)):
        sys.exit(f"{' '.join(command)} failed: {text.strip()[-2000:]}")
    if reported:
        reported.read(command, text)
    return elapsed, peak


class ReportedTimes:
    """The times a program reports of its own work, one a run, read from its output by `reader`."""

    def __init__(self, reader):
        self.reader = reader
        self.seconds = []

    def read(self, command, output):
        found = self.reader(output)
        if found is None:
            sys.exit(f"{' '.join(command)} reported no time: {output.strip()[-2000:]}")
        self.seconds.append(found)


# ffmpeg's options that make it report its transcoding's own time (at the info level of its log, its
# other chatter left out), and the reader of that time.
FFMPEG_BENCHMARK = ["-nostdin", "-hide_banner", "-nostats", "-loglevel", "info", "-benchmark"]


def ffmpeg_work_seconds(output):
    """The real time ffmpeg -benchmark reports for its transcoding (from its start to its end, the
    program's start-up and the opening of its files left out); None when it reported none."""
    found = re.search(r"bench:.*rtime=([0-9.]+)s", output)
    return float(found.group(1)) if found else None


def reported_seconds(output):
    """The time a program of the benchmarks reports of its operation ("operation seconds: S")."""
    found = re.search(r"operation seconds:\s*([0-9.]+)", output)
    return float(found.group(1)) if found else None


def result_lines(output):
    """The result of each calculation echoed in the output ("> ..." then its result lines)."""
    results, current = [], None
    for line in output:
        if line.startswith("> "):
            current = [line[2:]]
            results.append(current)
        elif current is not None:
            current.append(line)
    return results


Call = collections.namedtuple("Call", "seconds result peak_kib before_kib held_kib")


class RunningHost:
    """vellhost reading its calculations from a pipe, as a running host makes its calls: each call is
    timed from sending it to reading a marker calculation's result after it, and its memory is the peak
    of the host and its agent during the call."""

    def __init__(self, vellhost, bundle, env):
        self.process = subprocess.Popen([vellhost, "--bundle", bundle, "--script", "-"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True,
                                        bufsize=1)

    def call(self, calculation, check=None):
        """Evaluates one calculation: its wall time, its result's lines, and the summed peak memory (KiB)
        of the host and its agent from before the call to its end, with what they held before it: a
        Call. An error, or a result that `check`
        refuses (without it: an empty one), ends the run."""
        memory = PeakMemory(self.process.pid)
        memory.reset()
        began = time.perf_counter()
        self.process.stdin.write(f'{calculation}\n"{MARKER}"\n')
        self.process.stdin.flush()
        output = []
        while (text := self.process.stdout.readline()) and text.rstrip("\n") != MARKER:
            output.append(text.rstrip("\n"))
        elapsed = time.perf_counter() - began
        peak = sum(memory.stop().values())
        results = result_lines(output)
        result = results[0][1:] if results else []
        joined = "\n".join(result)
        answered = check(joined) if check else bool(joined.strip())
        if "$-" in joined or not answered:
            sys.exit(f"{calculation} failed: {output}")
        return Call(elapsed, result, peak, memory.before, memory.held)

    def settle(self, lines):
        """Evaluates calculations that set things up (transforms, a first call that starts the agent),
        untimed and whatever they answer."""
        self.process.stdin.write("".join(f"{line}\n" for line in lines) + f'"{MARKER}"\n')
        self.process.stdin.flush()
        while (text := self.process.stdout.readline()) and text.rstrip("\n") != MARKER:
            pass

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def close_session(host, work):
    """Ends a bench run: closes the host, when one was started, and removes the scratch folder."""
    if host:
        host.close()
    shutil.rmtree(work, ignore_errors=True)


def rounds(sides, repetitions, before=None):
    """Runs each side (name -> function answering (seconds, KiB)) once a round, the order shuffled anew
    each round; `before` runs ahead of every run. Answers name -> list of (seconds, KiB)."""
    figures = {name: [] for name in sides}
    order = list(sides)
    for _ in range(repetitions):
        random.shuffle(order)
        for name in order:
            if before:
                before()
            figures[name].append(sides[name]())
    return figures


def median_spread(values):
    """The median of the values with their lowest and highest."""
    return statistics.median(values), min(values), max(values)


def describe_seconds(values):
    middle, low, high = median_spread(values)
    return f"{middle:8.3f} s ({low:.3f}-{high:.3f})"


def ratio_of_medians(ours, reference):
    """The ratio of the medians and, as its spread, of ours' lowest and highest against reference's
    median."""
    middle = statistics.median(reference)
    return statistics.median(ours) / middle, min(ours) / middle, max(ours) / middle


def describe_ratio(ours, reference):
    middle, low, high = ratio_of_medians(ours, reference)
    return f"{middle:5.2f}x ({low:.2f}-{high:.2f})"


def mib(kib):
    return kib / 1024
