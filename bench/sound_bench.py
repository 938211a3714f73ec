#!/usr/bin/env python3
"""Times the sound functions through vellhost, the plug-in and its agent, against sox (and ffmpeg for
decoding MP3 and AAC) doing the same work on the same 5-minute stereo input, the sides taking turns in a
random order each round, and prints each ratio (ours / reference; below 1.0 is faster). sox runs with
-D: it dithers no output, and mixes its inputs at their own volume (-m -v 1 -v 1), so that it writes the
bytes ours does; Vell_Amplify and Vell_Normalize (which write a movie) are set against one sox changing
the volume (`vol 0.5`, `gain -n`).

usage: bench/sound_bench.py [BUILD_DIR] [--seconds N] [--rounds N] [--ops]

Figures per function, medians over the rounds with their spread:
  call       the function's call alone, as a running host makes it (vellhost reads the calculations from
             a pipe; a first call starts the agent and has it load FFmpeg by reading the MP3's sound
             information, then the function's calculation is timed until its result is back), against
             ffmpeg's transcoding as ffmpeg -benchmark reports it, and against sox's whole process (its
             start-up included: sox cannot report its work alone);
  process    vellhost evaluating the function, start-up of vellhost and of the agent included, against the
             reference program's whole process;
  peak       the peak resident memory of vellhost and its agent summed (VmHWM of both) for the process,
             and the reference's.
With --ops, the library's operation alone (build/bin/sound_ops, the time it reports of the operation)
takes its turn as well, set against what the call is set against.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402



def write_script(path, lines):
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return path


def main():
    parser = bench.argument_parser(rounds=5)
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--ops", action="store_true", help="also time the library's operations alone")
    args = parser.parse_args()
    vellhost, bundle, ops = bench.built_programs(args.build, "sound_ops" if args.ops else None)
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = bench.host_environment(work)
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
        half = args.seconds // 2
        # Paths in the database's style: the boot volume "Linux" before the POSIX path.
        p = lambda path: f'"/Linux{path}"'
        time_text = lambda seconds: f'"{seconds // 3600}:{seconds // 60 % 60}:{seconds % 60}"'
        # ffmpeg decoding a file, reporting its transcoding's own time.
        ffmpeg_decode = lambda path, name: ["ffmpeg"] + bench.FFMPEG_BENCHMARK + ["-y", "-i", path, out(name)]
        # CreateSound keeps its samples in the result's stream: sox writes them to a pipe.
        # (name, our calculation, sound_ops' arguments, the reference, whether it reports its work's time)
        cases = [
            ("Vell_ExtractSound", f"Vell_ExtractSound ( {p(a)} ; {time_text(60)} ; {time_text(60 + half)} )",
             ["extract", a, "60", str(60 + half)], ["sox", "-D", a, out("r1.wav"), "trim", "60", "=" + str(60 + half)],
             False),
            ("Vell_AppendSound", f"Vell_AppendSound ( {p(a)} ; {p(b)} )", ["append", a, b],
             ["sox", "-D", a, b, out("r2.wav")], False),
            ("Vell_MixSounds", f"Vell_MixSounds ( {p(a)} ; {p(b)} )", ["mix", a, b],
             ["sox", "-D", "-m", "-v", "1", a, "-v", "1", b, out("r3.wav")], False),
            ("Vell_FadeSound", f'Vell_FadeSound ( {p(a)} ; "-0:0:10" ; "-0:0:0" ; 1 ; 1 )', ["fade", a, "10"],
             ["sox", "-D", a, out("r4.wav"), "fade", "0", n, "10"], False),
            ("Vell_Amplify", f"Vell_Amplify ( {p(a)} ; 0.5 )", ["amplify", a, "0.5"],
             ["sox", "-D", a, out("r5.wav"), "vol", "0.5"], False),
            ("Vell_Normalize", f"Vell_Normalize ( {p(a)} )", ["normalize", a],
             ["sox", "-D", a, out("r6.wav"), "gain", "-n"], False),
            ("Vell_CreateSound", f'Vell_CreateSound ( "sine" ; {n} ; "A4" )', ["create", n],
             ["sh", "-c", f"sox -D -n -r 44100 -b 8 -c 1 -t wav - synth {n} sine 440 | cat >/dev/null"], False),
            ("Vell_ConvertSound (AIFF)", f'Vell_ConvertSound ( {p(a)} ; {p(out("o8.aiff"))} ; "AIFF" )',
             ["convert", a, out("o8.aiff"), "AIFF"], ["sox", "-D", a, out("r8.aiff")], False),
            ("Vell_ExtractSound (MP3)", f'Vell_ExtractSound ( {p(mp3)} ; {time_text(0)} ; {time_text(args.seconds)} )',
             ["extract", mp3, "0", n], ffmpeg_decode(mp3, "r9.wav"), True),
            ("Vell_ExtractSound (AAC)", f'Vell_ExtractSound ( {p(m4a)} ; {time_text(0)} ; {time_text(args.seconds)} )',
             ["extract", m4a, "0", n], ffmpeg_decode(m4a, "r10.wav"), True),
        ]

        def remove_outputs():
            """Every run writes new files, as sox does on its first run: a result that replaces an earlier
            one is synced to disk before the rename, which the reference never does."""
            for entry in os.listdir(work):
                if entry.startswith(("vellarion-", "r", "o")) and entry not in ("a.wav", "b.wav"):
                    path = os.path.join(work, entry)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

        host = [vellhost, "--bundle", bundle, "--script"]
        start_agent = 'Vell_Get ( "volume" )'
        # The agent loads FFmpeg's libraries on the first call that reads a compressed sound.
        load_ffmpeg = f"Vell_GetSoundInfo ( {p(mp3)} )"
        host_start = bench.rounds({"start": lambda: bench.run_process(
            host + [write_script(out("start.calc"), [start_agent])], env)}, args.rounds)["start"]
        print(f"vellhost with its agent starts and ends in {bench.describe_seconds([s for s, _ in host_start])}; "
              f"{args.rounds} rounds; load {os.getloadavg()[0]:.1f}")
        print("call: against ffmpeg's transcoding as it reports it (-benchmark), against sox's whole process")
        print(f"{'function':26} {'call (s)':>9} {'process (s)':>11} {'reference (s)':>13} {'call':>19} "
              f"{'process':>19} {'peak MiB':>9} {'ref MiB':>8}" + (f" {'op only':>19}" if args.ops else ""))
        worst = 0.0

        def call_in_running_host(calculation):
            running = bench.RunningHost(vellhost, bundle, env)
            try:
                running.settle([start_agent, load_ffmpeg])
                made = running.call(calculation)
                return made.seconds, made.peak_kib
            finally:
                running.close()

        for name, calculation, op_args, reference, reports_work in cases:
            script = write_script(out("case.calc"), [start_agent, calculation])
            ffmpeg_work = bench.ReportedTimes(bench.ffmpeg_work_seconds) if reports_work else None
            operation = bench.ReportedTimes(bench.reported_seconds)
            sides = {
                "call": lambda c=calculation: call_in_running_host(c),
                "process": lambda: bench.run_process(host + [script], env, answered),
                "reference": lambda r=reference: bench.run_process(r, env, reported=ffmpeg_work),
            }
            if args.ops:
                sides["ops"] = lambda o=op_args: bench.run_process([ops] + o, env, reported=operation)
            figures = bench.rounds(sides, args.rounds, remove_outputs)
            seconds = {side: [s for s, _ in runs] for side, runs in figures.items()}
            if args.ops:
                seconds["ops"] = operation.seconds
            peak = {side: max(k for _, k in runs) for side, runs in figures.items()}
            call_reference = ffmpeg_work.seconds if ffmpeg_work else seconds["reference"]
            worst = max(worst, bench.ratio_of_medians(seconds["call"], call_reference)[0])
            median = lambda side: median_of(seconds[side])
            line = (f"{name:26} {median('call'):9.3f} {median('process'):11.3f} {median('reference'):13.3f} "
                    f"{bench.describe_ratio(seconds['call'], call_reference):>19} "
                    f"{bench.describe_ratio(seconds['process'], seconds['reference']):>19} "
                    f"{bench.mib(peak['process']):9.0f} {bench.mib(peak['reference']):8.0f}")
            if args.ops:
                line += f" {bench.describe_ratio(seconds['ops'], call_reference):>19}"
            print(line, flush=True)
            remove_outputs()
        print(f"{'worst call ratio':26} {worst:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def median_of(values):
    return bench.median_spread(values)[0]


def answered(output):
    """Whether each calculation vellhost echoed ("> ...") has a result on the next line: a function that
    fails answers an empty result, and its quick return must not pass for a fast call."""
    lines = output.splitlines()
    return not any(line.startswith("> ") and (i + 1 == len(lines) or not lines[i + 1].strip())
                   for i, line in enumerate(lines))


if __name__ == "__main__":
    main()
