#!/usr/bin/env python3
"""Inserting a large file into a container and exporting one through vellhost, against the same work
by the system's tools, the sides taking turns in a random order each round:
  insert   Vell_InsertFile reads the file into a container held by the host, against a reader that holds
           the file in memory (Python reading it whole into one buffer), timed by itself;
  export   Vell_ExportField writes a container the host holds to a new file and syncs it, against
           `cp FILE NEW && sync NEW`;
  copy     the whole processes: vellhost inserting and exporting the file in one script, against
           `cp FILE NEW && sync NEW`.
Times are medians over the rounds with their spread. The insert call in a running host (vellhost reading
calculations from a pipe) is set against the reader's own time of its read; the export call against the
whole process of `cp && sync` (its start-up included: cp cannot report its work alone); the process ratio
vellhost's whole process (its start-up stated apart) against the reference's. Memory is the peak
resident memory of vellhost and its agent summed (VmHWM of both, polled), for the call and for the
process, against the file's size.

usage: bench/container_io_bench.py [BUILD_DIR] [--megabytes N] [--rounds N]
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402


# Reads the file named by its argument into memory, whole, and reports the time the read took.
MEMORY_READER = """import sys, time
start = time.perf_counter()
with open(sys.argv[1], "rb", buffering=0) as source:
    data = source.read()
print(f"operation seconds: {time.perf_counter() - start:.6f} ({len(data)} bytes)")
"""


def main():
    parser = bench.argument_parser(rounds=7)
    parser.add_argument("--megabytes", type=int, default=200)
    args = parser.parse_args()
    vellhost, bundle, _ = bench.built_programs(args.build)
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = bench.host_environment(work)
    source = os.path.join(work, "source.bin")
    copy = os.path.join(work, "copy.bin")
    with open(source, "wb") as out:
        for _ in range(args.megabytes):
            out.write(os.urandom(1 << 20))
    size = os.path.getsize(source)
    size_kib = size / 1024
    same = lambda _: os.path.getsize(copy) == size

    def remove_copy():
        for name in os.listdir(work):
            if name.startswith("copy"):
                os.remove(os.path.join(work, name))

    host = None
    try:
        host = bench.RunningHost(vellhost, bundle, env)
        insert = f'Vell_InsertFile ( "/Linux{source}" ; 0 ; 0 )'
        export = f'Vell_ExportField ( $kept ; "/Linux{copy}" ; 1 )'
        streams = lambda text: f"FILE {size}" in text

        growth = {"insert call": [], "export call": []}

        def insert_call():
            made = host.call(insert, streams)
            growth["insert call"].append(made.peak_kib - made.before_kib)
            return made.seconds, made.peak_kib

        def export_call():
            host.settle([f"$kept = {insert}"])
            made = host.call(export, lambda text: True)
            host.settle(['$kept = ""'])
            if not same(None):
                sys.exit("the export wrote other bytes")
            # What the export adds to the host that holds the container.
            growth["export call"].append(made.peak_kib - made.before_kib + size_kib)
            return made.seconds, made.peak_kib

        script = os.path.join(work, "both.calc")
        with open(script, "w", encoding="utf-8") as lines:
            lines.write(f"$kept = {insert}\n{export}\n")
        empty = os.path.join(work, "empty.calc")
        with open(empty, "w", encoding="utf-8") as lines:
            lines.write('"started"\n')
        host_args = [vellhost, "--bundle", bundle, "--script"]
        reading = bench.ReportedTimes(bench.reported_seconds)
        copy_and_sync = ["sh", "-c", 'cp "$1" "$2" && sync "$2"', "sh", source, copy]
        sides = {
            "insert call": insert_call,
            "export call": export_call,
            "vellhost copy": lambda: bench.run_process(host_args + [script], env, same),
            "vellhost start": lambda: bench.run_process(host_args + [empty], env),
            "read into memory": lambda: bench.run_process([sys.executable, "-c", MEMORY_READER, source], env,
                                                          lambda text: f"({size} bytes)" in text, reading),
            "cp && sync": lambda: bench.run_process(copy_and_sync, env, same),
        }
        figures = bench.rounds(sides, args.rounds, remove_copy)
        seconds = {side: [s for s, _ in runs] for side, runs in figures.items()}
        peaks = {side: max(k for _, k in runs) for side, runs in figures.items()}
        print(f"a file of {args.megabytes} MiB, {args.rounds} rounds; load {os.getloadavg()[0]:.1f}")
        print(f"{'side':16} {'time (median, spread)':>27} {'peak MiB':>9} {'x file':>7}")
        for side in sides:
            print(f"{side:16} {bench.describe_seconds(seconds[side]):>27} {bench.mib(peaks[side]):9.1f} "
                  f"{peaks[side] / size_kib:7.2f}")
        print(f"{'(its read)':16} {bench.describe_seconds(reading.seconds):>27}")
        print(f"insert call   {bench.describe_ratio(seconds['insert call'], reading.seconds)} the reader's read "
              f"into memory")
        print(f"export call   {bench.describe_ratio(seconds['export call'], seconds['cp && sync'])} "
              f"cp && sync, its whole process")
        print(f"copy process  {bench.describe_ratio(seconds['vellhost copy'], seconds['cp && sync'])} "
              f"cp && sync (vellhost's start-up alone: {bench.median_spread(seconds['vellhost start'])[0]:.3f} s)")
        print(f"memory against the file: the insert call's peak {peaks['insert call'] / size_kib:.2f}x, what it "
              f"adds {max(growth['insert call']) / size_kib:.2f}x (target <= 1.3); the export call's peak "
              f"{peaks['export call'] / size_kib:.2f}x, the container and what the export adds "
              f"{max(growth['export call']) / size_kib:.2f}x (target <= 1.2); both in one process "
              f"{peaks['vellhost copy'] / size_kib:.2f}x")
    finally:
        bench.close_session(host, work)


if __name__ == "__main__":
    main()
