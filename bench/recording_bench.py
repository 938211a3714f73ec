#!/usr/bin/env python3
"""Times a recording of a file input on the virtual clock (the recorder of current systems writing a WAVE
file until the input's end) against `sox in.wav out.wav` on the same 5-minute stereo input, the sides
taking turns in a random order each round, and prints the ratios (ours / sox; below 1.0 is faster):
  call     Vell_RecordSoundStart as a running host makes it (vellhost reading calculations from a pipe, its
           agent up) against sox's whole process (its start-up included: sox cannot report its work
           alone);
  process  vellhost evaluating Vell_RecordSoundStart, its start-up and its agent's included, against sox's
           whole process;
  op only  the library's recording alone, from its start to its end (the time build/bin/record_ops
           reports, without the recorder's set-up: a part of the call), against sox's whole process; it
           runs in a fresh process, whose first touches of its buffers the warm agent of the call has
           behind it.
Times are medians over the rounds with their spread; peak memory is vellhost's and its agent's summed
(VmHWM of both). Every run writes a new file: the outputs are removed before it. The recorded data is
checked against the input.

usage: bench/recording_bench.py [BUILD_DIR] [--seconds N] [--rounds N]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402


def samples(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-"],
                          check=True, stdout=subprocess.PIPE).stdout


def main():
    parser = bench.argument_parser(rounds=5)
    parser.add_argument("--seconds", type=int, default=300)
    args = parser.parse_args()
    vellhost, bundle, ops = bench.built_programs(args.build, "record_ops")
    work = tempfile.mkdtemp(prefix="vellbench.")
    host = None
    try:
        source = os.path.join(work, "in.wav")
        outputs = {name: os.path.join(work, f"{name}.wav") for name in ("call", "process", "ops", "sox")}
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", source, "synth", str(args.seconds),
                        "sine", "440", "sine", "660", "gain", "-6"], check=True)
        env = dict(bench.host_environment(work), VELLARION_AUDIO_INPUT="file:" + source,
                   VELLARION_AUDIO_CLOCK="virtual")
        record = lambda path: f'Vell_RecordSoundStart ( "/Linux{path}" )'
        script = os.path.join(work, "record.calc")
        with open(script, "w", encoding="utf-8") as lines:
            lines.write(record(outputs["process"]) + "\n")
        host = bench.RunningHost(vellhost, bundle, env)
        host.settle(['Vell_Get ( "volume" )'])  # starts the agent
        operation = bench.ReportedTimes(bench.reported_seconds)

        def call():
            made = host.call(record(outputs["call"]), lambda text: True)
            return made.seconds, made.peak_kib

        sides = {
            "call": call,
            "process": lambda: bench.run_process([vellhost, "--bundle", bundle, "--script", script], env),
            "sox": lambda: bench.run_process(["sox", source, outputs["sox"]], env),
            "ops": lambda: bench.run_process([ops, outputs["ops"]], env, reported=operation),
        }

        def remove_outputs():
            for path in outputs.values():
                if os.path.exists(path):
                    os.remove(path)

        figures = bench.rounds(sides, args.rounds, remove_outputs)
        for name in ("call", "process"):
            if os.path.exists(outputs[name]) and samples(outputs[name]) != samples(source):
                sys.exit(f"the recorded data of the {name} differs from the input")
        seconds = {side: [s for s, _ in runs] for side, runs in figures.items()}
        peak = {side: max(k for _, k in runs) for side, runs in figures.items()}
        print(f"a {args.seconds} s input, {args.rounds} rounds; load {os.getloadavg()[0]:.1f}")
        for side in ("call", "process", "sox"):
            print(f"{side:13} {bench.describe_seconds(seconds[side]):>27} peak {bench.mib(peak[side]):6.0f} MiB")
        print(f"{'op only':13} {bench.describe_seconds(operation.seconds):>27}")
        print(f"call     {bench.describe_ratio(seconds['call'], seconds['sox'])} sox, its whole process")
        print(f"process  {bench.describe_ratio(seconds['process'], seconds['sox'])} sox")
        print(f"op only  {bench.describe_ratio(operation.seconds, seconds['sox'])} sox, its whole process")
    finally:
        bench.close_session(host, work)


if __name__ == "__main__":
    main()
