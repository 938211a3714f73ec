#!/usr/bin/env python3
"""Times what a user waits for before the plug-in answers, against the start of sox and ffprobe, in one run:
the plug-in module's load (plugin_load: a process that loads it as the host does), `Vell_Version` through
vellhost (vellhost's start, the plug-in's load, Init, the call and Shutdown) and a first forwarded call
(the same with the agent's start and its first answer: `Vell_ListImageOutputTypes`), each against
`sox --version` and `ffprobe -version`; and a first call that reads a sound, for which the agent loads
FFmpeg's libraries (`Vell_GetSoundInfo` of a short MP3 that ffmpeg makes).

usage: bench/startup_bench.py [BUILD_DIR] [--rounds N]
Every round runs each command once, in an order shuffled anew for the round, so that a change of the
machine's load falls on every side alike (default 30 rounds). Each row prints the median wall time of the
whole process with its spread (the middle half of the rounds, first to third quartile, and the fastest and
slowest round) and the ratio of its median to sox's and ffprobe's (below 1.0 is faster). Below the table:
the load alone as plugin_load measures it inside its process, the agent's start to its first answer (the
median over the rounds of the forwarded call less Vell_Version in the same round), each against its
target (the plug-in's load 10 ms, the agent's first answer 60 ms) with the verdict, and how many shared
libraries the plug-in and the agent load.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# What a user should wait at most, in milliseconds: the plug-in's load inside the host's process, and the
# agent's start to its first answer.
LOAD_TARGET_MS = 10
AGENT_TARGET_MS = 60


def run_timed(command, env):
    """The wall time of the command, and its output; a failure or an empty answer ends the benchmark."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    elapsed = time.perf_counter() - start
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0 or not output.strip():
        sys.exit(f"{' '.join(command)} failed: {output.strip()}")
    return elapsed, output


def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, median, q3


def loaded_libraries(path, env):
    """How many shared libraries the dynamic loader maps for the program or module (ldd's count)."""
    done = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    return sum(1 for line in done.stdout.splitlines() if "=>" in line or line.strip().startswith("/"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=30)
    args = parser.parse_args()
    bundle = os.path.join(args.build, "Vellarion.bundle")
    plugin = os.path.join(bundle, "Vellarion.so")
    agent = os.path.join(bundle, "Toxwell32")
    vellhost = os.path.join(args.build, "bin", "vellhost")
    loader = os.path.join(args.build, "bin", "plugin_load")
    for needed in (plugin, agent, vellhost, loader):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build the tree first")
    for tool in ("sox", "ffprobe", "ffmpeg"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing")
    work = tempfile.mkdtemp(prefix="vellbench.")
    try:
        # The plug-in's temporary items and its launch-agent list stay inside the benchmark's folder.
        env = dict(os.environ, TMPDIR=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
        host = [vellhost, "--bundle", bundle, "-e"]
        sound = os.path.join(work, "tone.mp3")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=f=440:d=1", sound],
                       check=True)
        sides = {
            "plug-in load": [loader, plugin],
            "Vell_Version": host + ['Vell_Version ( "long" )'],
            "first forwarded call": host + ["Vell_ListImageOutputTypes"],
            "first sound call": host + [f'Vell_GetSoundInfo ( "/Linux{sound}" )'],
            "sox --version": ["sox", "--version"],
            "ffprobe -version": ["ffprobe", "-version"],
        }
        # One unmeasured round: the files are in the page cache for every side alike.
        for command in sides.values():
            run_timed(command, env)
        times = {name: [] for name in sides}
        load_inside, agent_start = [], []
        for _ in range(args.rounds):
            order = list(sides)
            random.shuffle(order)
            round_times = {}
            for name in order:
                elapsed, output = run_timed(sides[name], env)
                round_times[name] = elapsed
                if name == "plug-in load":
                    load_inside.append(float(output.split(":")[1]))
                if name == "first forwarded call" and "PNGf" not in output:
                    sys.exit(f"the forwarded call gave no list of image types: {output.strip()}")
                if name == "first sound call" and "Sample Rate (Hz): 44100" not in output:
                    sys.exit(f"the sound call gave no report of the sound: {output.strip()}")
            for name, elapsed in round_times.items():
                times[name].append(elapsed)
            agent_start.append(round_times["first forwarded call"] - round_times["Vell_Version"])
        sox = statistics.median(times["sox --version"])
        ffprobe = statistics.median(times["ffprobe -version"])
        print(f"{args.rounds} rounds, sides shuffled in each; wall time of the whole process in ms")
        print(f"{'':22} {'median':>8} {'q1':>8} {'q3':>8} {'min':>8} {'max':>8} {'/ sox':>7} {'/ ffprobe':>10}")
        for name, values in times.items():
            ms = [v * 1000 for v in values]
            q1, median, q3 = quartiles(ms)
            print(f"{name:22} {median:8.1f} {q1:8.1f} {q3:8.1f} {min(ms):8.1f} {max(ms):8.1f} "
                  f"{median / 1000 / sox:7.2f} {median / 1000 / ffprobe:10.2f}")
        for label, values, target in (("plug-in load inside its process", load_inside, LOAD_TARGET_MS),
                                      ("agent's start to its first answer", agent_start, AGENT_TARGET_MS)):
            q1, median, q3 = quartiles([v * 1000 for v in values])
            verdict = "met" if median <= target else "MISSED"
            print(f"{label}: median {median:.1f} ms (q1 {q1:.1f}, q3 {q3:.1f}); "
                  f"target {target} ms: {verdict}")
        print(f"shared libraries loaded: plug-in {loaded_libraries(plugin, env)}, "
              f"agent {loaded_libraries(agent, env)}, sox {loaded_libraries(shutil.which('sox'), env)}, "
              f"ffprobe {loaded_libraries(shutil.which('ffprobe'), env)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
