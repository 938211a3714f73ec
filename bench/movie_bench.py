#!/usr/bin/env python3
"""Times the movie operations of the library against ffmpeg and ffprobe in one run, and prints each ratio
(ours / reference; below 1.0 is faster) for the whole program and for our operation alone, with the peak
memory of both sides:
- the waveform of a 10-minute stereo WAVE at 1000 x 220 against ffmpeg's showwavespic (which also
  encodes its picture as PNG; our picture is drawn, not encoded);
- the movie information report against `ffprobe -show_streams`, on a WAVE, an H.264 + AAC movie and a
  grey raw video;
- the recursive copy of a folder of 1 GiB in 16 files and of a folder of 10,000 small files against
  `cp -r --preserve=mode,timestamps,xattr` (what our copy carries over), each run into an empty folder.

usage: bench/movie_bench.py [BUILD_DIR] [--seconds N] [--runs N] [--no-copy]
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


def make_trees(work):
    """A folder of 16 files of 64 MiB and a folder of 10,000 files of 1 to 4 KiB in 100 sub-folders."""
    large = os.path.join(work, "large")
    os.makedirs(large)
    chunk = os.urandom(1 << 20)
    for i in range(16):
        with open(os.path.join(large, f"part{i:02}.bin"), "wb") as out:
            for _ in range(64):
                out.write(chunk)
    small = os.path.join(work, "small")
    for i in range(10000):
        folder = os.path.join(small, f"f{i // 100:02}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"{i}.txt"), "wb") as out:
            out.write(chunk[i % 4096:i % 4096 + 1024 + i % 3072])
    return [("1 GiB in 16 files", large), ("10,000 small files", small)]


def best_copy_time(command, destination, runs, env):
    """best_time of a copy into the destination folder, emptied before each run."""
    best, best_operation = float("inf"), float("inf")
    for _ in range(runs):
        shutil.rmtree(destination, ignore_errors=True)
        os.makedirs(destination)
        subprocess.run(["sync"], check=True)
        t, t_op = best_time(command, 1, env)
        best, best_operation = min(best, t), min(best_operation, t_op)
    shutil.rmtree(destination, ignore_errors=True)
    return best, best_operation


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--no-copy", action="store_true", help="leave the copy of 1 GiB out")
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
        if args.no_copy:
            return
        destination = os.path.join(work, "to")
        for name, tree in make_trees(work):
            t_ours, t_op = best_copy_time([ops, "copy", tree, destination], destination, args.runs, env)
            t_ref, _ = best_copy_time(["cp", "-r", "--preserve=mode,timestamps,xattr", tree, destination],
                                      destination, args.runs, env)
            print(f"{'copy (' + name + ')':32} {t_ours:9.3f} {t_op:12.4f} {t_ref:14.3f} {t_ours / t_ref:8.2f} "
                  f"{t_op / t_ref:10.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
