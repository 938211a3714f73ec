#!/usr/bin/env python3
"""Times a recording of a file input on the virtual clock (the recorder of current systems writing a WAVE
file until the input's end) against `sox in.wav out.wav` on the same 5-minute stereo input, in one run,
and prints the ratio (ours / sox; below 1.0 is faster), for the whole program and for the recording alone.

usage: bench/recording_bench.py [BUILD_DIR] [--seconds N] [--runs N]
Each side runs N times (default 3); the best time counts. The recorded data is checked against the input.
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
    parser.add_argument("--runs", type=int, default=3)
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
        t_ours, t_op = best_time([ops, ours_out], args.runs, env)
        t_sox, _ = best_time(["sox", source, sox_out], args.runs, env)
        if samples(ours_out) != samples(source):
            sys.exit("the recorded data differs from the input")
        print(f"{'recording':12} {'ours (s)':>9} {'op only (s)':>12} {'sox (s)':>9} {'process':>8} {'operation':>10}")
        print(f"{args.seconds:>4} s input {t_ours:9.3f} {t_op:12.3f} {t_sox:9.3f} {t_ours / t_sox:8.2f} "
              f"{t_op / t_sox:10.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
