#!/usr/bin/env python3
"""Times the sound functions end to end, through vellhost, the plug-in and its agent, against sox (and
ffmpeg for decoding MP3 and AAC) on the same 5-minute stereo input, in one run, and prints each ratio
(ours / reference; below 1.0 is faster).

usage: bench/sound_bench.py [BUILD_DIR] [--seconds N] [--runs N] [--ops]

Two figures per function:
  process    vellhost evaluating the function, start-up of vellhost and of the agent included, against
             the reference program (its start-up included);
  call       the function's call alone, as a running host makes it: vellhost reads the calculations from
             a pipe, the agent is started by a first call (of Vell_Get), then the function's calculation is
             sent and timed until its result is back, against the reference.
With --ops, a third column times the library's operation alone (build/bin/sound_ops, without the plug-in
and the agent). Each command runs N times (default 3), each run writing new files; the best time of each
counts.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def best_time(command, runs, env, before=None):
    """The best wall time of the command over the runs, and the best time the command reports for its
    operation alone (sound_ops prints it; other programs nothing). `before` runs ahead of each run."""
    best, best_operation = float("inf"), float("inf")
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        elapsed = time.perf_counter() - start
        output = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
        if done.returncode != 0 or "$-" in output:
            sys.exit(f"{' '.join(command)} failed: {output.strip()}")
        # vellhost echoes each calculation ("> ...") and prints its result on the next line: a function
        # that fails answers an empty result, and its quick return must not pass for a fast call.
        lines = output.splitlines()
        for i, line in enumerate(lines):
            if line.startswith("> ") and (i + 1 == len(lines) or not lines[i + 1].strip()):
                sys.exit(f"{' '.join(command)}: {line[2:]} gave no result")
        best = min(best, elapsed)
        for line in output.splitlines():
            if line.startswith("operation seconds:"):
                best_operation = min(best_operation, float(line.split(":")[1]))
    return best, best_operation


def result_lines(output, marker):
    """The result of each calculation echoed in the output ("> ..." then its result), up to the marker."""
    results, current = [], None
    for line in output:
        if line.startswith("> "):
            current = [line[2:]]
            results.append(current)
        elif line == marker:
            break
        elif current is not None:
            current.append(line)
    return results


def best_call_time(host, start, calculation, runs, env, before=None):
    """The best time of the calculation in a running vellhost whose agent is up: it reads the script from a
    pipe, and each call is timed from sending it to reading a marker calculation's result after it.
    `before` runs ahead of each run."""
    marker = "end of call"
    best = float("inf")
    for _ in range(runs):
        if before:
            before()
        process = subprocess.Popen(host + ["-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1)

        def evaluate(line):
            began = time.perf_counter()
            process.stdin.write(f'{line}\n"{marker}"\n')
            process.stdin.flush()
            output = []
            while (text := process.stdout.readline()) and text.rstrip("\n") != marker:
                output.append(text.rstrip("\n"))
            elapsed = time.perf_counter() - began
            results = result_lines(output, marker)
            if not results or len(results[0]) < 2 or not results[0][1].strip() or "$-" in results[0][1]:
                sys.exit(f"{line} failed: {output}")
            return elapsed

        try:
            evaluate(start)
            best = min(best, evaluate(calculation))
        finally:
            process.stdin.close()
            process.wait()
    return best


def write_script(path, lines):
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ops", action="store_true", help="also time the library's operations alone")
    args = parser.parse_args()
    vellhost = os.path.abspath(os.path.join(args.build, "bin", "vellhost"))
    bundle = os.path.abspath(os.path.join(args.build, "Vellarion.bundle"))
    ops = os.path.abspath(os.path.join(args.build, "bin", "sound_ops"))
    for needed in (vellhost, bundle) + ((ops,) if args.ops else ()):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build the tree first")
    work = tempfile.mkdtemp(prefix="vellbench.")
    # The plug-in installs its launch-agent list (which names the agent it starts) under a configuration
    # folder of the benchmark's own; results go to the benchmark's temporary-items folder.
    env = dict(os.environ, TMPDIR=work, XDG_CONFIG_HOME=os.path.join(work, "config"), VELLARION_AUDIO_OUTPUT="null")
    env.pop("VELLARION_ANSWERS", None)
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
        cases = [
            ("Vell_ExtractSound", f"Vell_ExtractSound ( {p(a)} ; {time_text(60)} ; {time_text(60 + half)} )",
             ["extract", a, "60", str(60 + half)], ["sox", a, out("r1.wav"), "trim", "60", "=" + str(60 + half)]),
            ("Vell_AppendSound", f"Vell_AppendSound ( {p(a)} ; {p(b)} )", ["append", a, b],
             ["sox", a, b, out("r2.wav")]),
            ("Vell_MixSounds", f"Vell_MixSounds ( {p(a)} ; {p(b)} )", ["mix", a, b], ["sox", "-m", a, b, out("r3.wav")]),
            ("Vell_FadeSound", f'Vell_FadeSound ( {p(a)} ; "-0:0:10" ; "-0:0:0" ; 1 ; 1 )', ["fade", a, "10"],
             ["sox", a, out("r4.wav"), "fade", "0", n, "10"]),
            ("Vell_Amplify", f"Vell_Amplify ( {p(a)} ; 0.5 )", ["amplify", a, "0.5"],
             ["sox", a, out("r5.wav"), "vol", "0.5"]),
            ("Vell_Normalize", f"Vell_Normalize ( {p(a)} )", ["normalize", a], ["sox", a, out("r6.wav"), "gain", "-n"]),
            ("Vell_CreateSound", f'Vell_CreateSound ( "sine" ; {n} ; "A4" )', ["create", n],
             ["sox", "-n", "-r", "44100", "-b", "8", "-c", "1", out("r7.wav"), "synth", n, "sine", "440"]),
            ("Vell_ConvertSound (AIFF)", f'Vell_ConvertSound ( {p(a)} ; {p(out("o8.aiff"))} ; "AIFF" )',
             ["convert", a, out("o8.aiff"), "AIFF"], ["sox", a, out("r8.aiff")]),
            ("Vell_ExtractSound (MP3)", f'Vell_ExtractSound ( {p(mp3)} ; {time_text(0)} ; {time_text(args.seconds)} )',
             ["extract", mp3, "0", n], ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mp3, out("r9.wav")]),
            ("Vell_ExtractSound (AAC)", f'Vell_ExtractSound ( {p(m4a)} ; {time_text(0)} ; {time_text(args.seconds)} )',
             ["extract", m4a, "0", n], ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", m4a, out("r10.wav")]),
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
        t_start, _ = best_time(host + [write_script(out("start.calc"), [start_agent])], args.runs, env)
        print(f"vellhost with its agent starts and ends in {t_start:.3f} s")
        print(f"{'function':26} {'process (s)':>11} {'call (s)':>9} {'reference (s)':>14} {'process':>8} {'call':>6}"
              + (f" {'op only (s)':>12} {'op':>6}" if args.ops else ""))
        worst = 0.0
        for name, calculation, op_args, reference in cases:
            script = write_script(out("case.calc"), [start_agent, calculation])
            t_process, _ = best_time(host + [script], args.runs, env, remove_outputs)
            t_call = best_call_time(host, start_agent, calculation, args.runs, env, remove_outputs)
            t_ref, _ = best_time(reference, args.runs, env, remove_outputs)
            worst = max(worst, t_call / t_ref)
            line = f"{name:26} {t_process:11.3f} {t_call:9.3f} {t_ref:14.3f} {t_process / t_ref:8.2f} {t_call / t_ref:6.2f}"
            if args.ops:
                _, t_op = best_time([ops] + op_args, args.runs, env, remove_outputs)
                line += f" {t_op:12.3f} {t_op / t_ref:6.2f}"
            print(line)
            remove_outputs()
        print(f"{'worst call ratio':26} {worst:51.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
