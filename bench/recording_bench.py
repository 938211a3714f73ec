#!/usr/bin/env python3
"""Times a recording of a file input on the virtual clock (the recorder of current systems writing a WAVE
file until the input's end) against `sox in.wav out.wav` on the same 5-minute stereo input, in one run,
and prints the ratio (ours / sox; below 1.0 is faster), for the whole program and for the recording alone.

usage: bench/recording_bench.py [BUILD_DIR] [--seconds N] [--runs N]
The sides take turns, N times each (default 5); the best time of each counts. Every run writes a new
file: the outputs are removed before it, and record_ops makes its target as the recording functions do
for a missing file. The recording alone is the time record_ops reports for it against sox's time less
its start-up and exit (sox making an empty file, timed the same way). The recorded data is checked
against the input.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from sound_bench import best_time


def samples(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-"],
                          check=True, stdout=subprocess.PIPE).stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    ops = os.path.join(args.build, "bin", "record_ops")
    if not os.path.exists(ops):
        sys.exit(f"{ops} is missing: build the tree first")
    work = tempfile.mkdtemp(prefix="vellbench.")
    try:
        source = os.path.join(work, "in.wav")
        ours_out = os.path.join(work, "ours.wav")
        sox_out = os.path.join(work, "sox.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", source, "synth", str(args.seconds),
                        "sine", "440", "sine", "660", "gain", "-6"], check=True)
        env = dict(os.environ, TMPDIR=work, VELLARION_AUDIO_INPUT="file:" + source,
                   VELLARION_AUDIO_CLOCK="virtual")
        sox_empty = os.path.join(work, "empty.wav")
        # Each side with the file it writes.
        sides = {
            "ours": ([ops, ours_out], ours_out),
            "sox": (["sox", source, sox_out], sox_out),
            "sox start-up": (["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", sox_empty, "trim", "0", "0"],
                             sox_empty),
        }
        best = {name: (float("inf"), float("inf")) for name in sides}
        for _ in range(args.runs):
            for name, (command, output) in sides.items():
                if os.path.exists(output):
                    os.remove(output)
                wall, operation = best_time(command, 1, env)
                best[name] = (min(best[name][0], wall), min(best[name][1], operation))
        if samples(ours_out) != samples(source):
            sys.exit("the recorded data differs from the input")
        t_ours, t_op = best["ours"]
        t_sox = best["sox"][0]
        t_sox_op = t_sox - best["sox start-up"][0]
        print(f"{'recording':12} {'ours (s)':>9} {'op only (s)':>12} {'sox (s)':>9} {'sox op (s)':>11} "
              f"{'process':>8} {'operation':>10}")
        # On a short input sox's start-up can hide its work in the noise: no ratio then.
        operation = f"{t_op / t_sox_op:10.2f}" if t_sox_op > 0 else f"{'-':>10}"
        print(f"{args.seconds:>4} s input {t_ours:9.3f} {t_op:12.3f} {t_sox:9.3f} {t_sox_op:11.3f} "
              f"{t_ours / t_sox:8.2f} {operation}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
