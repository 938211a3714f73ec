#!/usr/bin/env python3
"""The image benchmark: each step reads a file, does one thing and writes a PNG, by the image functions
through vellhost (the agent doing the work), by vips and by ImageMagick (/usr/bin/convert), the sides
taking turns in a random order each round. The steps: a 24-megapixel JPEG converted to PNG, resized to
25 %, turned by 90 degrees and mirrored; the quarter-size PNG turned by 30 degrees and blurred (sigma 3).

Every side writes its PNGs with the same settings: the average filter at zlib level 6 (ours and
ImageMagick with zlib's run-length strategy, which vips cannot be told).

Figures per step, medians over the rounds with their spread:
  call     the step as a running host makes it (vellhost reading calculations from a pipe, its agent up)
           against the reference's whole process less its start-up (`--version`);
  process  vellhost evaluating the step, start-up of vellhost and of its agent included, against the
           reference's whole process;
  memory   the peak resident memory of vellhost and its agent summed (VmHWM of both, polled) for the call
           and for the process, against the reference process's peak and against the decoded image
           (3 bytes a pixel).

usage: bench/image_bench.py [BUILD_DIR] [--size WxH] [--rounds N]
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support as bench  # noqa: E402

CONVERT = "/usr/bin/convert"
MAGICK_PNG = ["-define", "png:compression-level=6", "-define", "png:compression-filter=3", "-define",
              "png:compression-strategy=3"]
VIPS_PNG = "[compression=6,filter=avg]"


def steps(photo, small, out):
    """(name, the input, our transform lines, vips' command, ImageMagick's command) of each step."""
    v = lambda name: out(name) + VIPS_PNG
    return [
        ("convert", photo, [], ["vips", "copy", photo, v("v-convert.png")],
         [CONVERT, photo] + MAGICK_PNG + [out("m-convert.png")]),
        ("resize 25 %", photo, ["Vell_TScale ( 0.25 ; 0.25 )"], ["vips", "resize", photo, v("v-resize.png"), "0.25"],
         [CONVERT, photo, "-resize", "25%"] + MAGICK_PNG + [out("m-resize.png")]),
        ("rotate 90", photo, ["Vell_TRotate ( 90 )"], ["vips", "rot", photo, v("v-rot90.png"), "d90"],
         [CONVERT, photo, "-rotate", "90"] + MAGICK_PNG + [out("m-rot90.png")]),
        ("mirror", photo, ["Vell_TScale ( -1 ; 1 )"], ["vips", "flip", photo, v("v-mirror.png"), "horizontal"],
         [CONVERT, photo, "-flop"] + MAGICK_PNG + [out("m-mirror.png")]),
        ("rotate 30 (1/4)", small, ["Vell_TRotate ( 30 )"],
         ["vips", "rotate", small, v("v-rot30.png"), "30", "--background", "255 255 255"],
         [CONVERT, small, "-background", "white", "-rotate", "30"] + MAGICK_PNG + [out("m-rot30.png")]),
        ("blur 3 (1/4)", small, None, ["vips", "gaussblur", small, v("v-blur.png"), "3"],
         [CONVERT, small, "-blur", "0x3"] + MAGICK_PNG + [out("m-blur.png")]),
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


def main():
    parser = bench.argument_parser(rounds=5)
    parser.add_argument("--size", default="6000x4000")
    args = parser.parse_args()
    vellhost, bundle, _ = bench.built_programs(args.build)
    for needed in (CONVERT, shutil.which("vips") or "vips"):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing (vips and ImageMagick are needed)")
    data = os.path.abspath(os.path.join(args.build, "bench-data"))
    os.makedirs(data, exist_ok=True)
    photo = os.path.join(data, f"photo-{args.size}.jpg")
    if not os.path.exists(photo):
        print(f"Making a {args.size} test photo (once)")
        subprocess.run([CONVERT, "-seed", "11", "-size", args.size, "plasma:", "-blur", "0x1", "-quality", "90", photo],
                       check=True)
    width, height = (int(n) for n in args.size.split("x"))
    decoded_kib = width * height * 3 / 1024
    work = tempfile.mkdtemp(prefix="vellbench.")
    env = bench.host_environment(work)
    out = lambda name: os.path.join(work, name)
    small = out("small.png")
    subprocess.run([CONVERT, photo, "-resize", "25%"] + MAGICK_PNG + [small], check=True)
    host = None
    try:
        host = bench.RunningHost(vellhost, bundle, env)
        host.settle(['Vell_Get ( "volume" )'])  # starts the agent
        startup = {}
        for name, command in (("vips", ["vips", "--version"]), ("convert", [CONVERT, "-version"])):
            startup[name] = bench.rounds({name: lambda c=command: bench.run_process(c, env)}, args.rounds)[name]
        start_seconds = {name: bench.median_spread([s for s, _ in runs])[0] for name, runs in startup.items()}
        print(f"start-up: vips {start_seconds['vips']:.3f} s, convert {start_seconds['convert']:.3f} s "
              f"(medians of {args.rounds}); PNG: average filter, zlib level 6; decoded image "
              f"{bench.mib(decoded_kib):.0f} MiB; load {os.getloadavg()[0]:.1f}")
        print(f"{'step':16} {'side':8} {'time (median, spread)':>27} {'call':>17} {'process':>17} "
              f"{'peak MiB':>9} {'x decoded':>9}")
        for name, source, transforms, vips, magick in steps(photo, small, out):
            destination = out("ours")
            calculation = our_calculation(source, transforms, destination)
            setup = ["Vell_TClear"] + (transforms or [])

            def call():
                host.settle(setup)
                made = host.call(calculation, lambda text: True)
                return made.seconds, made.peak_kib

            def process():
                script = out("step.calc")
                with open(script, "w", encoding="utf-8") as lines:
                    lines.write("\n".join(setup + [calculation]) + "\n")
                return bench.run_process([vellhost, "--bundle", bundle, "--script", script], env)

            sides = {"call": call, "process": process, "vips": lambda c=vips: bench.run_process(c, env),
                     "convert": lambda c=magick: bench.run_process(c, env)}
            figures = bench.rounds(sides, args.rounds)
            seconds = {side: [s for s, _ in runs] for side, runs in figures.items()}
            peaks = {side: max(k for _, k in runs) for side, runs in figures.items()}
            for side in ("call", "process", "vips", "convert"):
                line = f"{name if side == 'call' else '':16} {side:8} {bench.describe_seconds(seconds[side]):>27}"
                if side in ("call", "process"):
                    for reference in ("vips", "convert"):
                        if side == "call":
                            ratio = bench.describe_call_ratio(seconds[side], seconds[reference],
                                                              start_seconds[reference])
                        else:
                            ratio = bench.describe_ratio(seconds[side], seconds[reference])
                        line += f" {ratio:>19} {reference:7}"
                else:
                    line += " " * 56
                line += f" {bench.mib(peaks[side]):9.0f} {peaks[side] / decoded_kib:9.2f}"
                print(line, flush=True)
            print(f"{'':16} {'memory':8} call {peaks['call'] / peaks['vips']:.2f}x vips, "
                  f"{peaks['call'] / peaks['convert']:.2f}x convert; process {peaks['process'] / peaks['vips']:.2f}x "
                  f"vips, {peaks['process'] / peaks['convert']:.2f}x convert", flush=True)
    finally:
        bench.close_session(host, work)


if __name__ == "__main__":
    main()
