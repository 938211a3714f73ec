#!/usr/bin/env python3
"""The static media libraries of media-libs.sh work in a Windows program: media_libs_smoke.exe, linked
with them, runs under Wine on files that sox, ffmpeg and ImageMagick make on this side, in a folder whose
name is not ASCII, and reads what the Linux tools read from them:
- the libraries report the pinned versions (versions.txt of the libraries' folder) and FFmpeg's licence
  is the LGPL;
- FFmpeg decodes a WAVE (sox) and an MP3 (ffmpeg with lame) to the same stream parameters as ffprobe
  and to the same sample bytes as ffmpeg here, and the WAVE's also as sox gives them;
- libjpeg decodes a JPEG (ImageMagick) to identify's size and ImageMagick's pixels, and libpng writes them
  into a PNG that ImageMagick reads back unchanged;
- TagLib reads an ID3 title beyond ASCII as ffprobe reads it.

usage: media_libs_smoke_test.py --wine WINE_SH ROOT --program EXE --versions VERSIONS_TXT [--run run-32]
With --run run-32 the program is an i686 one and runs in Wine's 32-bit half; where the kernel runs no
32-bit programs, wine.sh says so and the test ends as skipped (77) with that line.
"""
from __future__ import annotations

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

TITLE = "Grüße aus Köln ♫"
SKIPPED = 77
# ffmpeg's sample formats as raw output formats.
RAW_FORMATS = {"s16": "s16le", "s32": "s32le", "flt": "f32le", "dbl": "f64le"}


def tool(*command: str) -> bytes:
    return subprocess.run(command, check=True, capture_output=True, timeout=120).stdout


def probe(path: Path, entry: str) -> str:
    return tool("ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entry, "-of",
                "default=noprint_wrappers=1:nokey=1", str(path)).decode().strip()


def upstream_versions(versions_txt: Path) -> dict[str, str]:
    """The upstream version of each pinned source ("tiff=4.5.0-6+deb12u4" gives 4.5.0)."""
    found = {}
    for line in versions_txt.read_text().splitlines():
        package, _, version = line.partition("=")
        version = version.split(":", 1)[-1].rsplit("-", 1)[0]
        found[package] = version.split("+", 1)[0]
    return found


class Skipped(Exception):
    """wine.sh's run-32 found that no 32-bit program runs here; the message says why."""


class Smoke:
    def __init__(self, options: argparse.Namespace, folder: Path):
        wine_sh, root = options.wine
        self.command = [wine_sh, root, options.run, options.program]
        self.folder = folder
        self.failures: list[str] = []

    def run(self, *arguments: str) -> dict[str, str]:
        """Runs the program; its "key value" lines as a dictionary (empty when it fails)."""
        done = subprocess.run([*self.command, *arguments], capture_output=True, timeout=120)
        output = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        if done.returncode == SKIPPED and self.command[2] == "run-32":
            raise Skipped(output.strip())
        if done.returncode != 0:
            self.failures.append(f"{' '.join(arguments)} failed ({done.returncode}): {output}"
                                 f"{done.stderr.decode('utf-8', 'replace')}")
            return {}
        return dict(line.split(" ", 1) for line in output.splitlines() if " " in line)

    def windows(self, name: str) -> str:
        return "Z:" + str(self.folder / name)

    def check(self, what: str, condition: bool):
        if not condition:
            self.failures.append(what)


def versions(s: Smoke, pinned: dict[str, str]):
    reported = s.run("versions")
    s.check(f"FFmpeg's licence is {reported.get('ffmpeg-licence')!r}",
            reported.get("ffmpeg-licence") == "LGPL version 2.1 or later")
    for package in ("ffmpeg", "lame", "libpng1.6", "libxml2", "openjpeg2", "tiff"):
        s.check(f"{package} reports {reported.get(package)!r}, pinned {pinned.get(package)!r}",
                package in reported and reported[package].startswith(pinned[package]))


def decodes(s: Smoke):
    wave = s.folder / "tone.wav"
    tool("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wave), "synth", "0.5", "sine", "440", "sine", "660")
    mp3 = s.folder / "tone.mp3"
    tool("ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=0.7", "-ar", "22050",
         "-c:a", "libmp3lame", "-b:a", "64k", str(mp3))
    for source in (wave, mp3):
        out = source.with_suffix(".raw")
        read = s.run("decode", s.windows(source.name), s.windows(out.name))
        if not read:
            continue
        for key, entry in (("codec", "stream=codec_name"), ("rate", "stream=sample_rate"),
                           ("channels", "stream=channels")):
            s.check(f"{source.name}: {key} {read.get(key)!r}, ffprobe {probe(source, entry)!r}",
                    read.get(key) == probe(source, entry))
        raw = RAW_FORMATS.get(read.get("format", ""))
        if raw is None:
            s.check(f"{source.name}: a sample format of its own, {read.get('format')!r}", False)
            continue
        here = tool("ffmpeg", "-nostdin", "-v", "error", "-i", str(source), "-f", raw, "-")
        s.check(f"{source.name}: the decoded samples differ from ffmpeg's here "
                f"({out.stat().st_size} and {len(here)} bytes)", out.read_bytes() == here)
        if source == wave:
            s.check("tone.wav: the decoded samples differ from sox's",
                    out.read_bytes() == tool("sox", str(wave), "-t", "raw", "-"))


def jpeg_to_png(s: Smoke):
    # An odd size, whose rows are no multiple of any block or word.
    jpeg = s.folder / "picture.jpg"
    tool("convert", "-size", "37x23", "gradient:red-blue", "-quality", "90", str(jpeg))
    png = s.folder / "picture.png"
    read = s.run("jpeg", s.windows(jpeg.name), s.windows(png.name))
    if not read:
        return
    size = tool("identify", "-format", "%w %h", str(jpeg)).decode()
    s.check(f"picture.jpg: size {read.get('size')!r}, identify {size!r}", read.get("size") == size)
    pixels = tool("convert", str(jpeg), "-depth", "8", "rgb:-")
    s.check("picture.png does not hold the JPEG's pixels as ImageMagick decodes them",
            tool("convert", str(png), "-depth", "8", "rgb:-") == pixels)


def title(s: Smoke):
    mp3 = s.folder / "titled.mp3"
    tool("ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.3",
         "-c:a", "libmp3lame", "-metadata", f"title={TITLE}", str(mp3))
    here = tool("ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                "default=noprint_wrappers=1:nokey=1", str(mp3)).decode().strip()
    read = s.run("title", s.windows(mp3.name))
    s.check(f"titled.mp3: title {read.get('title')!r}, ffprobe {here!r}", read.get("title") == here == TITLE)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", nargs=2, required=True, metavar=("WINE_SH", "ROOT"))
    parser.add_argument("--program", required=True)
    parser.add_argument("--versions", required=True, type=Path)
    parser.add_argument("--run", choices=("run", "run-32"), default="run")
    options = parser.parse_args()
    folder = Path(tempfile.mkdtemp(prefix="media-smoke-Grüße-", dir=options.wine[1]))
    s = Smoke(options, folder)
    try:
        versions(s, upstream_versions(options.versions))
        decodes(s)
        jpeg_to_png(s)
        title(s)
    except Skipped as why:
        print(why)
        return SKIPPED
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in s.failures:
        print(failure)
    return 1 if s.failures else 0


if __name__ == "__main__":
    sys.exit(main())
