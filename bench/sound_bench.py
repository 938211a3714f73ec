#!/usr/bin/env python3
"""Times the sound operations of the library against sox (and ffmpeg for decoding MP3 and AAC) on the same
5-minute stereo input, in one run, and prints each ratio (ours / reference; below 1.0 is faster), both
for the whole program and for our operation alone.

usage: bench/sound_bench.py [BUILD_DIR] [--seconds N] [--runs N]
Each operation runs N times (default 3); the best time of each side counts. Process start-up is part
of both sides' times.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def best_time(command, runs, env):
    """The best wall time of the command over the runs, and the best time the command reports for its
    operation alone (sound_ops prints it; other tools none)."""
    best, best_operation = float("inf"), float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        best = min(best, time.perf_counter() - start)
        for line in done.stderr.decode(errors="replace").splitlines():
            if line.startswith("operation seconds:"):
                best_operation = min(best_operation, float(line.split(":")[1]))
    return best, best_operation


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    ops = os.path.join(args.build, "bin", "sound_ops")
    if not os.path.exists(ops):
        sys.exit(f"{ops} is missing: build the tree first")
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = dict(os.environ, TMPDIR=work)
    try:
        n = str(args.seconds)
        a = os.path.join(work, "a.wav")
        b = os.path.join(work, "b.wav")
        mp3 = os.path.join(work, "a.mp3")
        m4a = os.path.join(work, "a.m4a")
        out = lambda name: os.path.join(work, name)
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", a, "synth", n, "sine", "440", "sine",
                        "660", "gain", "-6"], check=True)
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", b, "synth", n, "pinknoise", "gain", "-12"],
                       check=True)
        for path, codec in ((mp3, "libmp3lame"), (m4a, "aac")):
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", a, "-c:a", codec, path], check=True)
        half = str(args.seconds // 2)
        cases = [
            ("Vell_ExtractSound", [ops, "extract", a, "60", half], ["sox", a, out("r1.wav"), "trim", "60", "=" + half]),
            ("Vell_AppendSound", [ops, "append", a, b], ["sox", a, b, out("r2.wav")]),
            ("Vell_MixSounds", [ops, "mix", a, b], ["sox", "-m", a, b, out("r3.wav")]),
            ("Vell_FadeSound", [ops, "fade", a, "10"], ["sox", a, out("r4.wav"), "fade", "0", n, "10"]),
            ("Vell_Amplify", [ops, "amplify", a, "0.5"], ["sox", a, out("r5.wav"), "vol", "0.5"]),
            ("Vell_Normalize", [ops, "normalize", a], ["sox", a, out("r6.wav"), "gain", "-n"]),
            ("Vell_CreateSound", [ops, "create", n],
             ["sox", "-n", "-r", "44100", "-b", "8", "-c", "1", out("r7.wav"), "synth", n, "sine", "440"]),
            ("Vell_ConvertSound (AIFF)", [ops, "convert", a, out("o8.aiff"), "AIFF"], ["sox", a, out("r8.aiff")]),
            ("Vell_ExtractSound (MP3)", [ops, "extract", mp3, "0", n],
             ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mp3, out("r9.wav")]),
            ("Vell_ExtractSound (AAC)", [ops, "extract", m4a, "0", n],
             ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", m4a, out("r10.wav")]),
        ]
        # "process": both sides as programs, start-up included; "operation": our operation alone (as the
        # agent, already running, does it) against the reference program.
        print(f"{'operation':28} {'ours (s)':>9} {'op only (s)':>12} {'reference (s)':>14} {'process':>8} "
              f"{'operation':>10}")
        worst = 0.0
        for name, ours, reference in cases:
            t_ours, t_op = best_time(ours, args.runs, env)
            t_ref, _ = best_time(reference, args.runs, env)
            worst = max(worst, t_op / t_ref)
            print(f"{name:28} {t_ours:9.3f} {t_op:12.3f} {t_ref:14.3f} {t_ours / t_ref:8.2f} {t_op / t_ref:10.2f}")
            for entry in os.listdir(work):
                if entry.startswith(("vellarion-", "r", "o")) and entry not in ("a.wav", "b.wav"):
                    path = os.path.join(work, entry)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        print(f"{'worst operation ratio':28} {worst:58.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
