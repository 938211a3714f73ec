#!/usr/bin/env python3
"""The image benchmark: each step reads a file, does one thing and writes a PNG, by the image functions
through vellhost (the agent doing the work), by vips and by ImageMagick (/usr/bin/convert), the sides
taking turns in a random order each round. The steps: a JPEG photo converted to PNG, resized to 25 %,
turned by 90 degrees and mirrored; the quarter-size PNG turned by 30 degrees and blurred (sigma 3).

The PNG settings, the same on every side where the tool can be told them:
  ours      the average filter, zlib level 6, zlib's run-length strategy;
  vips      the average filter at level 6 (vips' default level) and, as "vips c1", at level 1; its
            deflate strategy cannot be set;
  convert   adaptive filtering at level 6 with the run-length strategy: ImageMagick 6 writes no filter at
            all when asked for the average one, and adaptive filtering comes nearest in size.
Every output's size is printed with the filters its rows carry (read back from the file), so that a
side writing a larger file for less work shows.

Figures per step, medians over the rounds with their spread:
  call     the step as a running host makes it (vellhost reading calculations from a pipe, its agent up)
           against each reference's whole process, whose start-up is included (printed at the top);
  process  vellhost evaluating the step, start-up of vellhost and of its agent included, against each
           reference's whole process;
  memory   the peak resident memory of vellhost and its agent summed (VmHWM of both, polled) for the call
           and for the process, against the reference process's peak and against the decoded image
           (3 bytes a pixel);
  held     the peak of the anonymous memory of every process of a side with the growth of the system's
           shared memory, polled at once (bench_support.PeakMemory): a memory file the host and its
           agent share counts once, one that neither maps counts too, and libraries count on no side.
           Against the decoded image and the references' held peak.

The photos (made once per size with ImageMagick) and a scratch folder for the outputs go under DATA.

usage: bench/image_bench.py [BUILD_DIR] --data DATA [--size WxH ...] [--step NAME ...] [--rounds N]
"""
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402

CONVERT = "/usr/bin/convert"
MAGICK_PNG = ["-define", "png:compression-level=6", "-define", "png:compression-filter=5", "-define",
              "png:compression-strategy=3"]
VIPS_SIDES = {"vips": "[compression=6,filter=avg]", "vips c1": "[compression=1,filter=avg]"}
REFERENCES = list(VIPS_SIDES) + ["convert"]
FILTER_NAMES = {0: "none", 1: "sub", 2: "up", 3: "avg", 4: "paeth"}


def steps(photo, small, out):
    """(name, the input, our transform lines, vips' command for an output suffix, ImageMagick's command) of
    each step; our transform lines are None for the blur."""
    vips = lambda *args: lambda settings, side: ["vips", args[0], args[1], out(side) + settings] + list(args[2:])
    magick = lambda *args: [CONVERT] + list(args) + MAGICK_PNG + [out("convert")]
    return [
        ("convert", photo, [], vips("copy", photo), magick(photo)),
        ("resize 25 %", photo, ["Vell_TScale ( 0.25 ; 0.25 )"], vips("resize", photo, "0.25"),
         magick(photo, "-resize", "25%")),
        ("rotate 90", photo, ["Vell_TRotate ( 90 )"], vips("rot", photo, "d90"), magick(photo, "-rotate", "90")),
        ("mirror", photo, ["Vell_TScale ( -1 ; 1 )"], vips("flip", photo, "horizontal"), magick(photo, "-flop")),
        ("rotate 30 (1/4)", small, ["Vell_TRotate ( 30 )"],
         vips("rotate", small, "30", "--background", "255 255 255"),
         magick(small, "-background", "white", "-rotate", "30")),
        ("blur 3 (1/4)", small, None, vips("gaussblur", small, "3"), magick(small, "-blur", "0x3")),
    ]


def our_calculation(source, transforms, destination):
    """The step's calculation: the transforms applied (or the blur), converted to PNG and written."""
    path = f'"/Linux{source}"'
    if transforms is None:
        image = f'Vell_EffectApply ( {path} ; "version=1¶what=blur¶sigma=3" )'
    elif transforms:
        image = f"Vell_TApply ( {path} )"
    else:
        image = path
    return f'Vell_ExportField ( Vell_ConvertImage ( {image} ; "PNGf" ) ; "/Linux{destination}" ; 1 )'


def png_outline(path):
    """A PNG's size in MB and the filters its rows carry ("avg", "none 60 % paeth 40 %"), read back from
    the file itself."""
    with open(path, "rb") as png:
        data = png.read()
    position, compressed, header = 8, [], None
    while position + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
    width, height, depth, colour, _, _, interlaced = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8 + 1
    size = f"{len(data) / 1e6:7.2f} MB"
    if interlaced:
        return size + " (interlaced)"
    rows = zlib.decompress(b"".join(compressed))
    counts = collections.Counter(rows[y * stride] for y in range(height))
    if len(counts) == 1:
        return f"{size} {FILTER_NAMES.get(next(iter(counts)), '?')}"
    return size + " " + " ".join(f"{FILTER_NAMES.get(kind, '?')} {count * 100 // height} %"
                                 for kind, count in counts.most_common())


def make_photo(data, size):
    photo = os.path.join(data, f"photo-{size}.jpg")
    if not os.path.exists(photo):
        print(f"Making a {size} test photo (once, in {data})")
        subprocess.run([CONVERT, "-seed", "11", "-size", size, "plasma:", "-blur", "0x1", "-quality", "90", photo],
                       check=True)
    return photo


def bench_size(host, vellhost, bundle, env, work, photo, size, rounds, chosen):
    width, height = (int(n) for n in size.split("x"))
    decoded_kib = width * height * 3 / 1024
    out = lambda name: os.path.join(work, name + ".png")
    small = out("small")
    subprocess.run([CONVERT, photo, "-resize", "25%"] + MAGICK_PNG + [small], check=True)
    print(f"\n{size} ({width * height / 1e6:.0f} MP), decoded image {bench.mib(decoded_kib):.0f} MiB; "
          f"{rounds} rounds; load {os.getloadavg()[0]:.1f}")
    print(f"{'step':16} {'side':8} {'time (median, spread)':>27} {'peak MiB':>9} {'x decoded':>9} {'held MiB':>9} "
          f"{'x decoded':>9} {'output':>10} filters")
    for name, source, transforms, vips, magick in steps(photo, small, out):
        if chosen and not any(name.startswith(step) for step in chosen):
            continue
        destination = out("call")
        calculation = our_calculation(source, transforms, destination)
        setup = ["Vell_TClear"] + (transforms or [])

        def call():
            host.settle(setup)
            made = host.call(calculation, lambda text: True)
            return made.seconds, made.peak_kib, made.held_kib

        def measured(command):
            held = []
            seconds, peak = bench.run_process(command, env, held=held)
            return seconds, peak, held[0]

        def process():
            script = os.path.join(work, "step.calc")
            with open(script, "w", encoding="utf-8") as lines:
                lines.write("\n".join(setup + [calculation.replace(destination, out("process"))]) + "\n")
            return measured([vellhost, "--bundle", bundle, "--script", script])

        sides = {"call": call, "process": process, "convert": lambda c=magick: measured(c)}
        for side, settings in VIPS_SIDES.items():
            sides[side] = lambda c=vips(settings, side): measured(c)
        # Each run writes a new file: ours syncs a file it replaces before the rename, the references never do.
        fresh = lambda side, run: lambda: (os.path.exists(out(side)) and os.remove(out(side)), run())[1]
        figures = bench.rounds({side: fresh(side, run) for side, run in sides.items()}, rounds)
        seconds = {side: [run[0] for run in runs] for side, runs in figures.items()}
        peaks = {side: max(run[1] for run in runs) for side, runs in figures.items()}
        held = {side: max(run[2] for run in runs) for side, runs in figures.items()}
        for side in ["call", "process"] + REFERENCES:
            print(f"{name if side == 'call' else '':16} {side:8} {bench.describe_seconds(seconds[side]):>27} "
                  f"{bench.mib(peaks[side]):9.0f} {peaks[side] / decoded_kib:9.2f} {bench.mib(held[side]):9.0f} "
                  f"{held[side] / decoded_kib:9.2f} {png_outline(out(side))}", flush=True)
        for side in ("call", "process"):
            ratios = "  ".join(f"{bench.describe_ratio(seconds[side], seconds[r])} {r}" for r in REFERENCES)
            memory = ", ".join(f"{peaks[side] / peaks[r]:.2f}x {r}" for r in REFERENCES)
            kept = ", ".join(f"{held[side] / held[r]:.2f}x {r}" for r in REFERENCES)
            print(f"{'':16} {side:8} time {ratios}; memory {memory}; held {kept}", flush=True)


def main():
    parser = bench.argument_parser(rounds=5)
    parser.add_argument("--data", required=True, help="the folder for the test photos and the outputs")
    parser.add_argument("--size", action="append", help="the photo's size, WxH (6000x4000 when not given); "
                        "repeat for several sizes")
    parser.add_argument("--step", action="append", help="only the steps whose names begin so (\"rotate 30\"); "
                        "repeat for several")
    args = parser.parse_args()
    vellhost, bundle, _ = bench.built_programs(args.build)
    for needed in (CONVERT, shutil.which("vips") or "vips"):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing (vips and ImageMagick are needed)")
    data = os.path.abspath(args.data)
    os.makedirs(data, exist_ok=True)
    sizes = args.size or ["6000x4000"]
    photos = {size: make_photo(data, size) for size in sizes}
    work = tempfile.mkdtemp(prefix="vellbench.", dir=data)
    env = bench.host_environment(work)
    host = None
    try:
        host = bench.RunningHost(vellhost, bundle, env)
        host.settle(['Vell_Get ( "volume" )'])  # starts the agent
        startup = bench.rounds({name: lambda c=command: bench.run_process(c, env) for name, command in
                                (("vips", ["vips", "--version"]), ("convert", [CONVERT, "-version"]))}, args.rounds)
        print("The call ratios set a warm host's call against each reference's whole process, start-up "
              "included: " + ", ".join(f"{name} starts in {bench.describe_seconds([s for s, _ in runs]).strip()}"
                                       for name, runs in startup.items()))
        for size in sizes:
            bench_size(host, vellhost, bundle, env, work, photos[size], size, args.rounds, args.step)
    finally:
        bench.close_session(host, work)


if __name__ == "__main__":
    main()
