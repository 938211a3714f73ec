#!/usr/bin/env python3
"""Times the movie operations of the library against ffmpeg and ffprobe in one run, and prints each ratio
(ours / reference; below 1.0 is faster) for the whole program and for our operation alone, with the peak
memory of both sides:
- the waveform of a 10-minute stereo WAVE at 1000 x 220 against ffmpeg's showwavespic (which also
  encodes its picture as PNG; our picture is drawn, not encoded);
- the movie information report against `ffprobe -show_streams`, on a WAVE, an H.264 + AAC movie and a
  grey raw video.

usage: bench/movie_bench.py [BUILD_DIR] [--seconds N] [--runs N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from sound_bench import best_time


def peak_memory_mb(command, env):
    """The peak resident memory of the command's process, in MiB."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed")
    return usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    ops = os.path.join(args.build, "bin", "movie_ops")
    if not os.path.exists(ops):
        sys.exit(f"{ops} is missing: build the tree first")
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = dict(os.environ, TMPDIR=work)
    ffmpeg = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
    try:
        wave = os.path.join(work, "a.wav")
        mp4 = os.path.join(work, "a.mp4")
        grey = os.path.join(work, "grey.mov")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wave, "synth", str(args.seconds), "sine",
                        "440", "sine", "660", "gain", "-6"], check=True)
        subprocess.run(ffmpeg + ["-f", "lavfi", "-i", "testsrc=size=640x360:rate=25[out0];sine[out1]", "-t", "60",
                                 "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", mp4], check=True)
        subprocess.run(ffmpeg + ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "20", "-pix_fmt", "gray",
                                 "-c:v", "rawvideo", grey], check=True)
        cases = [
            (f"Vell_DrawWaveform ({args.seconds} s)", [ops, "waveform", wave, "1000", "220"],
             ffmpeg + ["-i", wave, "-filter_complex", "showwavespic=s=1000x220:split_channels=1", "-frames:v", "1",
                       os.path.join(work, "w.png")]),
        ]
        for name, path in (("WAVE", wave), ("H.264+AAC", mp4), ("grey video", grey)):
            cases.append((f"Vell_GetVideoInfo ({name})", [ops, "info", path],
                          ["ffprobe", "-v", "error", "-show_streams", path]))
        print(f"{'operation':32} {'ours (s)':>9} {'op only (s)':>12} {'reference (s)':>14} {'process':>8} "
              f"{'operation':>10} {'ours (MiB)':>11} {'ref (MiB)':>10}")
        for name, ours, reference in cases:
            t_ours, t_op = best_time(ours, args.runs, env)
            t_ref, _ = best_time(reference, args.runs, env)
            m_ours, m_ref = peak_memory_mb(ours, env), peak_memory_mb(reference, env)
            print(f"{name:32} {t_ours:9.3f} {t_op:12.4f} {t_ref:14.3f} {t_ours / t_ref:8.2f} {t_op / t_ref:10.3f} "
                  f"{m_ours:11.1f} {m_ref:10.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
