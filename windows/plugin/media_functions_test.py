#!/usr/bin/env python3
"""The media functions of Vellarion.dll under Wine, whose bodies run in the agent it carries: vellhost.exe
evaluates them on files that sox, ffmpeg and ImageMagick make here (and records from one), and the Linux tree's vellhost evaluates
the same calculations on the same files; the answers, and the files their results are exported to, must
be the same (the pictures pixel for pixel, read by ImageMagick; the sounds as sox reads them). Where the
Linux tree is not built the test is skipped and says so, or with --require-linux fails.

usage: media_functions_test.py --wine WINE_SH ROOT --vellhost EXE --bundle DIR
                               --linux-vellhost PROGRAM --linux-bundle DIR [--require-linux]
"""
from __future__ import annotations

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from item_operations_test import Vellhost, q

SKIP = 77


def make_fixtures(folder: Path):
    """A JPEG photo, a mono tone, a stereo MP3, a short movie with picture and sound, a stereo sound that the
    recordings take as their input, and a folder."""
    def run(*command: str):
        subprocess.run(command, check=True, capture_output=True, cwd=folder)
    run("/usr/bin/convert", "-size", "64x48", "gradient:red-blue", "-quality", "90", "photo.jpg")
    run("sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "tone.wav", "synth", "0.5", "sine", "440")
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=1:sample_rate=44100",
        "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "title=Wine Song", "-id3v2_version", "3",
        "song.mp3")
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1", "-f", "lavfi",
        "-i", "sine=frequency=220:duration=1:sample_rate=22050", "-c:v", "mjpeg", "-c:a", "pcm_s16le",
        "-shortest", "movie.mov")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "voice.wav", "synth", "1", "sine", "440", "sine", "550")
    (folder / "folder").mkdir()


def side_name(name: str, side: str) -> str:
    """The name of a side's output file: "windows-" or "linux-" before its last component."""
    folder, _, base = name.rpartition("/")
    return f"{folder}/{side}-{base}" if folder else f"{side}-{base}"


class Sides:
    """The same calculations on both sides: {f:name} stands for the fixture's path as a text literal,
    {F:name} for a container of its bytes, {o:name} for the path of an output file of that side."""

    def __init__(self, windows: Vellhost, linux: list[str], folder: Path):
        self.windows = windows
        self.linux = linux
        self.folder = folder
        self.failures: list[str] = []

    def form(self, text: str, side: str) -> str:
        def path(match: re.Match) -> str:
            kind, name = match.group(1), match.group(2)
            if kind == "o":
                name = side_name(name, side)
            if side == "windows":
                native = f"C:/{self.folder.name}/{name}"
                return f"File ( {q(native)} )" if kind == "F" else q("/" + native)
            native = str(self.folder / name)
            return f"File ( {q(native)} )" if kind == "F" else q("/Linux" + native)
        return re.sub(r"\{([fFo]):([^}]+)\}", path, text)

    def answers(self, calculations: list[str]) -> tuple[list[str], list[str]]:
        windows = self.windows.run([self.form(c, "windows") for c in calculations])
        linux = []
        for calculation in calculations:
            done = subprocess.run([*self.linux, "-e", self.form(calculation, "linux")], capture_output=True,
                                  text=True, encoding="utf-8", timeout=120, cwd=self.folder)
            # vellhost ends its answer with one line end of its own; a line end of the answer stays.
            answer = done.stdout.removesuffix("\n")
            linux.append(answer if done.returncode == 0 else done.stderr.strip())
        return windows, linux

    def same(self, what: str, calculations: list[str], normalise=lambda side, text: text):
        windows, linux = self.answers(calculations)
        for calculation, w, l in zip(calculations, windows, linux):
            w, l = normalise("windows", w.replace("\r", "")), normalise("linux", l.replace("\r", ""))
            if w != l:
                self.failures.append(f"{what}: {calculation}\n  Windows: {w!r}\n  Linux:   {l!r}")

    def outputs(self, name: str) -> tuple[Path, Path]:
        return self.folder / side_name(name, "windows"), self.folder / side_name(name, "linux")

    def check(self, what: str, condition: bool):
        if not condition:
            self.failures.append(what)


def pixels(path: Path) -> bytes:
    done = subprocess.run(["/usr/bin/convert", str(path), "-depth", "8", "rgb:-"], capture_output=True)
    return done.stdout if done.returncode == 0 else b""


def sound(path: Path) -> str:
    """What sox reads of a sound: its format line and its samples' statistics."""
    info = subprocess.run(["soxi", str(path)], capture_output=True, text=True).stdout
    stats = subprocess.run(["sox", str(path), "-n", "stats"], capture_output=True, text=True).stderr
    return re.sub(r"Input File.*\n", "", info) + stats


def images(s: Sides):
    s.same("the converted image", ['Vell_ConvertImage ( {F:photo.jpg} ; "PNGf" )',
                                   'Vell_ExportField ( Vell_ConvertImage ( {F:photo.jpg} ; "PNGf" ) ; {o:photo.png} ; 0 )',
                                   'Vell_ExportField ( Vell_ConvertImage ( {f:photo.jpg} ; "BMPf" ) ; {o:photo.bmp} ; 0 )',
                                   'Vell_ConvertImage ( {f:missing.jpg} ; "PNGf" ) & Vell_GetLastError'])
    for name in ("photo.png", "photo.bmp"):
        windows, linux = s.outputs(name)
        s.check(f"{name}: the Windows agent's picture is the Linux one's, pixel for pixel",
                pixels(windows) != b"" and pixels(windows) == pixels(linux))


def sounds(s: Sides):
    # The range's ends are times ("0:0:0.25"); a bare number is refused alike on both sides. A new sound
    # lies in its platform's temporary-items folder, which its references name.
    def without_references(side: str, text: str) -> str:
        return re.sub(r"(?m)^movie(mac|win)?:.*$",
                      lambda m: f"movie{' (absolute)' if m.group(1) else ''}: (a temporary file)", text)
    s.same("the extracted sound", ['Vell_ExtractSound ( {F:tone.wav} ; "0:0:0" ; "0:0:0.25" )',
                                   'Vell_ExportField ( Vell_ExtractSound ( {f:tone.wav} ; "0:0:0.1" ; "0:0:0.2" ) ; {o:part.wav} ; 0 )',
                                   'Vell_ExportField ( Vell_ExtractSound ( {f:song.mp3} ; "0:0:0" ; "0:0:0.5" ) ; {o:song.wav} ; 0 )'],
           without_references)
    for name in ("part.wav", "song.wav"):
        windows, linux = s.outputs(name)
        s.check(f"{name}: sox reads the same sound from both", windows.is_file() and sound(windows) == sound(linux))


def movies(s: Sides):
    # The report names the movie's file in its platform's form.
    def without_location(side: str, text: str) -> str:
        return re.sub(r"(?m)^  Location: .*$", "  Location: (the file)", text)
    s.same("the movie report", ['Vell_GetVideoInfo ( {f:movie.mov} )', 'Vell_GetVideoInfo ( {F:song.mp3} )'],
           without_location)
    s.same("the waveform", ['Vell_DrawWaveform ( {f:tone.wav} ; "1" ; 120 ; 80 ; "0:0:0" ; "0:0:0" )',
                            'Vell_ExportField ( Vell_DrawWaveform ( {f:song.mp3} ; "1" ; 160 ; 90 ; "0:0:0" ; "0:0:0" ) ; {o:wave.jpg} ; 0 )'])
    windows, linux = s.outputs("wave.jpg")
    s.check("the waveform's picture is the Linux one's, pixel for pixel",
            pixels(windows) != b"" and pixels(windows) == pixels(linux))


def recording(s: Sides):
    # A synchronous recording of the file input on the virtual clock ends at the input's end. The recorded
    # file's references name it in its platform's form.
    def without_references(side: str, text: str) -> str:
        return re.sub(r"(?m)^movie(mac|win)?:.*$", lambda m: f"movie{m.group(1) or ''}: (the file)",
                      text).replace("moviewin:", "moviemac:")
    s.same("the recording", ['Vell_RecordSoundStart ( {o:recorded.wav} )', 'Vell_GetLastError',
                             'Vell_RecordSoundStart ( {f:folder} ) & Vell_GetLastError'],
           without_references)
    windows, linux = s.outputs("recorded.wav")
    s.check("recorded.wav: sox reads the same sound from both", windows.is_file() and sound(windows) == sound(linux))


def playback(s: Sides):
    # What plays goes to the capture file that VELLARION_AUDIO_OUTPUT names, on the virtual clock.
    s.same("the playback", ['Vell_PlaySound ( {f:tone.wav} ) & Vell_GetLastError'])
    windows, linux = s.folder / "out" / "windows-played.wav", s.folder / "out" / "linux-played.wav"
    s.check("played.wav: sox reads the same sound from both", windows.is_file() and sound(windows) == sound(linux))


# Seven nested folders of long non-ASCII names: their files' paths pass the system's classic 260 UTF-16
# units, which the path record holds.
DEEP = "/".join(f"Ordner {i} mit einem recht langen Namen – Müsik ✓" for i in range(7))


def long_paths(s: Sides):
    deep = s.folder / DEEP
    deep.mkdir(parents=True)
    for name in ("tone.wav", "photo.jpg"):
        shutil.copy(s.folder / name, deep / name)
    for side in ("windows", "linux"):
        shutil.copy(s.folder / "song.mp3", deep / f"{side}-song.mp3")
    s.check("the deep paths pass 260 UTF-16 units",
            len(f"C:\\{s.folder.name}\\{DEEP}\\tone.wav".encode("utf-16-le")) // 2 > 260)
    # A new sound's references name it in its platform's form.
    def without_references(side: str, text: str) -> str:
        return re.sub(r"(?m)^movie(mac|win)?:.*$", lambda m: f"movie{' (absolute)' if m.group(1) else ''}: (the file)",
                      text)
    s.same("the functions on long paths", [
        f'Vell_GetSoundInfo ( {{f:{DEEP}/tone.wav}} )',
        f'Vell_ConvertSound ( {{f:{DEEP}/tone.wav}} ; {{o:{DEEP}/tone.aif}} ; "AIFF" ) & Vell_GetLastError',
        f'Vell_ExportField ( Vell_ConvertImage ( {{f:{DEEP}/photo.jpg}} ; "PNGf" ) ; {{o:{DEEP}/photo.png}} ; 0 )',
        f'Vell_SetMetadata ( {{o:{DEEP}/song.mp3}} ; "Name" ; "Tief" ) & Vell_GetMetadata ( {{o:{DEEP}/song.mp3}} ; "Name" )'],
           without_references)
    windows, linux = s.outputs(f"{DEEP}/tone.aif")
    s.check("the converted sound on a long path: sox reads the same from both",
            windows.is_file() and sound(windows) == sound(linux))
    windows, linux = s.outputs(f"{DEEP}/photo.png")
    s.check("the converted image on a long path is the Linux one, pixel for pixel",
            pixels(windows) != b"" and pixels(windows) == pixels(linux))


def metadata(s: Sides):
    s.same("the metadata", ['Vell_GetMetadata ( {F:song.mp3} ; "Name" )', 'Vell_GetMetadata ( {f:photo.jpg} )'])


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", nargs=2, required=True, metavar=("WINE_SH", "ROOT"))
    parser.add_argument("--vellhost", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--linux-vellhost", required=True)
    parser.add_argument("--linux-bundle", required=True)
    parser.add_argument("--require-linux", action="store_true",
                        help="fail, rather than skip, when the Linux tree's vellhost is not there")
    options = parser.parse_args()
    if not Path(options.linux_vellhost).is_file():
        if options.require_linux:
            print(f"FAIL: the Linux tree's vellhost ({options.linux_vellhost}) is not built: nothing to compare with")
            return 1
        print(f"SKIP: the Linux tree's vellhost ({options.linux_vellhost}) is not built: nothing to compare with")
        return SKIP
    # A folder whose name the ANSI code page cannot hold: every path and setting must reach the agent whole.
    root = Path(tempfile.mkdtemp(prefix="Müsik ✓ test ", dir=Path(options.wine[1]) / "prefix" / "drive_c"))
    failures = []
    try:
        make_fixtures(root)
        (root / "out").mkdir()
        # The recordings' input and the playback's capture file, each side naming its own paths.
        windows = f"C:\\{root.name}"
        os.environ.update(VELLARION_AUDIO_CLOCK="virtual", VELLARION_AUDIO_INPUT=f"file:{root / 'voice.wav'}",
                          VELLARION_AUDIO_OUTPUT=f"capture:{root / 'out' / 'linux-played.wav'}")
        windows_settings = {"VELLARION_AUDIO_INPUT": f"file:{windows}\\voice.wav",
                            "VELLARION_AUDIO_OUTPUT": f"capture:{windows}\\out\\windows-played.wav"}
        sides = Sides(Vellhost(options, root, windows_settings),
                      [options.linux_vellhost, "--bundle", options.linux_bundle], root)
        for group in (images, sounds, movies, recording, playback, metadata, long_paths):
            group(sides)
        failures = sides.failures
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
