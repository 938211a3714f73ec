#!/usr/bin/env python3
"""Times the movie functions through vellhost and its agent against ffmpeg, ffprobe and cp doing the same
work, the sides taking turns in a random order each round, and prints each ratio (ours / reference;
below 1.0 is faster) for the call in a running host and for the whole process, with the peak memory of
both sides (vellhost's and its agent's summed, VmHWM of both):
- Vell_DrawWaveform of a 10-minute stereo WAVE at 1000 x 220, its picture (a JPEG) written to a file,
  against ffmpeg's showwavespic writing its picture as a JPEG;
- Vell_GetVideoInfo against `ffprobe -show_streams`, on a WAVE, an H.264 + AAC movie and a grey raw video;
- Vell_CopyItem of a folder of 1 GiB in 16 files and of a folder of 10,000 small files (1 to 8 KiB)
  against `cp -a`, each run into an empty folder.
The call ratio sets the call in a warm host against ffmpeg's work as ffmpeg -benchmark reports it, and
against ffprobe's and cp's whole process (their start-up included: they cannot report their work alone);
with --ops the library's operation alone (build/bin/movie_ops, the time it reports of the operation)
takes its turn too, set against the same.

usage: bench/movie_bench.py [BUILD_DIR] [--seconds N] [--rounds N] [--no-copy] [--ops]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402


def make_trees(work):
    """A folder of 16 files of 64 MiB and a folder of 10,000 files of 1 to 8 KiB in 100 sub-folders."""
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
            out.write(chunk[i % 4096:i % 4096 + 1024 + i % 7169])
    return [("1 GiB in 16 files", large), ("10,000 small files", small)]


def main():
    parser = bench.argument_parser(rounds=5)
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("--no-copy", action="store_true", help="leave the copies out")
    parser.add_argument("--ops", action="store_true", help="also time the library's operations alone")
    args = parser.parse_args()
    vellhost, bundle, ops = bench.built_programs(args.build, "movie_ops" if args.ops else None)
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = bench.host_environment(work)
    ffmpeg = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y"]
    out = lambda name: os.path.join(work, name)
    p = lambda path: f'"/Linux{path}"'
    host = None
    try:
        wave, mp4, grey = out("a.wav"), out("a.mp4"), out("grey.mov")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", wave, "synth", str(args.seconds), "sine",
                        "440", "sine", "660", "gain", "-6"], check=True)
        subprocess.run(ffmpeg + ["-f", "lavfi", "-i", "testsrc=size=640x360:rate=25[out0];sine[out1]", "-t", "60",
                                 "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", mp4], check=True)
        subprocess.run(ffmpeg + ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "20", "-pix_fmt", "gray",
                                 "-c:v", "rawvideo", grey], check=True)
        # (name, our calculation, movie_ops' arguments, the reference, whether it reports its work's time, a
        # folder to empty)
        cases = [(f"Vell_DrawWaveform ({args.seconds} s)",
                  f'Vell_ExportField ( Vell_DrawWaveform ( {p(wave)} ; "1" ; 1000 ; 220 ; "0:0:0" ; "0:0:0" ) ; '
                  f'{p(out("ours-wave.jpg"))} ; 1 )', ["waveform", wave, "1000", "220"],
                  ["ffmpeg"] + bench.FFMPEG_BENCHMARK +
                  ["-y", "-i", wave, "-filter_complex", "showwavespic=s=1000x220:split_channels=1", "-frames:v", "1",
                   out("w.jpg")], True, None)]
        for name, path in (("WAVE", wave), ("H.264+AAC", mp4), ("grey video", grey)):
            cases.append((f"Vell_GetVideoInfo ({name})", f"Vell_GetVideoInfo ( {p(path)} )", ["info", path],
                          ["ffprobe", "-v", "error", "-show_streams", path], False, None))
        if not args.no_copy:
            destination = out("to")
            for name, tree in make_trees(work):
                cases.append((f"Vell_CopyItem ({name})", f'Vell_CopyItem ( {p(tree)} ; {p(destination)} ; 0 )',
                              ["copy", tree, destination], ["cp", "-a", tree, destination], False, destination))
        print(f"{args.rounds} rounds; load {os.getloadavg()[0]:.1f}")
        print(f"{'function':32} {'call (s)':>9} {'process (s)':>11} {'ref (s)':>8} {'call':>19} {'process':>19} "
              f"{'peak MiB':>9} {'ref MiB':>8}" + (f" {'op only':>19}" if args.ops else ""))
        host = bench.RunningHost(vellhost, bundle, env)
        host.settle(['Vell_Get ( "volume" )'])  # starts the agent
        for name, calculation, op_args, reference, reports_work, folder in cases:
            script = out("case.calc")
            with open(script, "w", encoding="utf-8") as lines:
                lines.write(calculation + "\n")

            def empty_folder(folder=folder):
                if folder:
                    shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(folder)
                    subprocess.run(["sync"], check=True)

            def call(calculation=calculation):
                made = host.call(calculation, lambda text: True)
                return made.seconds, made.peak_kib

            ffmpeg_work = bench.ReportedTimes(bench.ffmpeg_work_seconds) if reports_work else None
            operation = bench.ReportedTimes(bench.reported_seconds)
            sides = {"call": call,
                     "process": lambda: bench.run_process([vellhost, "--bundle", bundle, "--script", script], env),
                     "reference": lambda r=reference: bench.run_process(r, env, reported=ffmpeg_work)}
            if args.ops:
                sides["ops"] = lambda o=op_args: bench.run_process([ops] + o, env, reported=operation)
            figures = bench.rounds(sides, args.rounds, empty_folder)
            seconds = {side: [s for s, _ in runs] for side, runs in figures.items()}
            if args.ops:
                seconds["ops"] = operation.seconds
            call_reference = ffmpeg_work.seconds if ffmpeg_work else seconds["reference"]
            peak = {side: max(k for _, k in runs) for side, runs in figures.items()}
            median = lambda side: bench.median_spread(seconds[side])[0]
            line = (f"{name:32} {median('call'):9.3f} {median('process'):11.3f} {median('reference'):8.3f} "
                    f"{bench.describe_ratio(seconds['call'], call_reference):>19} "
                    f"{bench.describe_ratio(seconds['process'], seconds['reference']):>19} "
                    f"{bench.mib(peak['process']):9.0f} {bench.mib(peak['reference']):8.0f}")
            if args.ops:
                line += f" {bench.describe_ratio(seconds['ops'], call_reference):>19}"
            print(line, flush=True)
    finally:
        bench.close_session(host, work)


if __name__ == "__main__":
    main()
