#!/usr/bin/env python3
"""Writes seeds that declare large counts, sizes and channels over little data, beside the seeds that
tools/make-fuzz-seeds.sh made from independent tools (some are those seeds with a field changed), so that
the fuzzers meet the readers' limits within a short run.

usage: hostile_fuzz_seeds.py SEEDS_FOLDER
"""
from __future__ import annotations

import struct
import sys
import zlib
from pathlib import Path


def write(folder: Path, name: str, data: bytes) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def patched_sound_descriptions(movie: bytes, channels: int) -> bytes:
    """The movie with every sound description's channel count (after the format, the reserved bytes,
    the data reference index, version, revision and vendor) set to `channels`."""
    data = bytearray(movie)
    for format_ in (b"mp4a", b"twos", b"sowt", b"ima4", b"lpcm"):
        at = data.find(format_)
        while at >= 0:
            field = at + 4 + 6 + 2 + 2 + 2 + 4
            if field + 2 <= len(data):
                data[field:field + 2] = struct.pack(">H", channels)
            at = data.find(format_, at + 4)
    return bytes(data)


def box(kind: bytes, body: bytes) -> bytes:
    return struct.pack(">I", 8 + len(body)) + kind + body


def sound_movie(format_: bytes, channels: int, count: int) -> bytes:
    """A movie of one sound track whose description declares `channels` and whose sample table declares
    `count` samples of one chunk, with four bytes of media data."""
    description = (b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 8 + struct.pack(">HHhH", channels, 16, 0, 0)
                   + struct.pack(">I", 8000 << 16))
    stsd = box(b"stsd", struct.pack(">II", 0, 1) + box(format_, description))
    stts = box(b"stts", struct.pack(">IIII", 0, 1, count, 1))
    stsc = box(b"stsc", struct.pack(">IIIII", 0, 1, 1, count, 1))
    stsz = box(b"stsz", struct.pack(">III", 0, 2, count))
    mdat_offset = 0  # patched below
    stco = box(b"stco", struct.pack(">III", 0, 1, mdat_offset))
    stbl = box(b"stbl", stsd + stts + stsc + stsz + stco)
    minf = box(b"minf", box(b"smhd", b"\0" * 8) + box(b"dinf", box(b"dref", struct.pack(">II", 0, 1)
                                                                       + box(b"alis", struct.pack(">I", 1)))) + stbl)
    mdhd = box(b"mdhd", struct.pack(">IIIIIHH", 0, 0, 0, 8000, count, 0, 0))
    hdlr = box(b"hdlr", struct.pack(">I", 0) + b"mhlrsoun" + b"\0" * 12 + b"\0")
    mdia = box(b"mdia", mdhd + hdlr + minf)
    tkhd = box(b"tkhd", struct.pack(">IIIII", 0xF, 0, 0, 1, 0) + struct.pack(">I", count) + b"\0" * 8
               + struct.pack(">HHHH", 0, 0, 0x100, 0) + struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0,
                                                                    0x40000000) + struct.pack(">II", 0, 0))
    trak = box(b"trak", tkhd + mdia)
    mvhd = box(b"mvhd", struct.pack(">IIIII", 0, 0, 0, 8000, count) + struct.pack(">IH", 0x10000, 0x100)
               + b"\0" * 10 + struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
               + b"\0" * 24 + struct.pack(">I", 2))
    moov = box(b"moov", mvhd + trak)
    offset = len(moov) + 8
    moov = moov.replace(struct.pack(">III", 0, 1, 0), struct.pack(">III", 0, 1, offset))
    return moov + box(b"mdat", b"\0\0\0\0")


def tiff(width: int, height: int, samples: int, bits: int, strip: bytes) -> bytes:
    """A little-endian TIFF of one strip with these fields: grey, `samples` samples of `bits` bits."""
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, samples), (278, 4, 1, height), (279, 4, 1, len(strip))]
    ifd_size = 2 + 12 * len(entries) + 4
    strip_offset = 8 + ifd_size
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = strip_offset
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    return out + struct.pack("<I", 0) + strip


def png(width: int, height: int) -> bytes:
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")


def gif(width: int, height: int) -> bytes:
    screen = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\0"
    return screen + image + b";"


def j2k_siz(codestream: bytes, width: int, height: int, tile: int) -> bytes:
    """The codestream with its image and tile sizes changed in the SIZ marker segment."""
    data = bytearray(codestream)
    at = data.find(b"\xff\x51")
    if at < 0:
        return codestream
    fields = at + 2 + 2 + 2  # marker, length, capabilities
    data[fields:fields + 8] = struct.pack(">II", width, height)
    data[fields + 16:fields + 24] = struct.pack(">II", tile, tile)
    return bytes(data)


def id3_compressed_bomb(inflated: int) -> bytes:
    """An MP3 whose ID3v2.3 title frame is compressed and inflates to `inflated` zero bytes, followed by
    an artist frame and one MPEG audio frame."""
    deflated = zlib.compress(b"\0" * inflated, 9)
    title = struct.pack(">I", inflated) + deflated
    frames = (b"TIT2" + struct.pack(">I", len(title)) + b"\x00\x80" + title
              + b"TPE1" + struct.pack(">I", 7) + b"\0\0" + b"\0Artist")
    size = len(frames) + 16
    synchsafe = bytes([size >> 21 & 0x7F, size >> 14 & 0x7F, size >> 7 & 0x7F, size & 0x7F])
    audio = b"\xff\xfb\x90\x64" + b"\0" * 413
    return b"ID3\x03\0\0" + synchsafe + frames + b"\0" * 16 + audio


def main() -> int:
    out = Path(sys.argv[1])
    # Sounds: channel counts far beyond any decoder's, and sample counts far beyond the data.
    for name, format_, channels, count in (("many_channels_twos", b"twos", 65534, 8),
                                           ("many_channels_ima4", b"ima4", 65534, 8),
                                           ("many_samples_twos", b"twos", 2, 0x7FFFFFFF)):
        write(out / "movie_file", name, sound_movie(format_, channels, count))
    for seed in sorted((out / "movie_bytes").glob("*.m*")):
        write(out / "movie_bytes", "many_channels_" + seed.name, patched_sound_descriptions(seed.read_bytes(), 65534))
    for seed in sorted((out / "pcm_file").glob("*")):
        data = bytearray(seed.read_bytes())
        if data[:4] == b"RIFF" and (at := data.find(b"fmt ")) >= 0:
            data[at + 10:at + 12] = struct.pack("<H", 65534)
        elif data[:4] == b"FORM" and (at := data.find(b"COMM")) >= 0:
            data[at + 8:at + 14] = struct.pack(">HI", 65534, 0x7FFFFFFF)
        else:
            continue
        write(out / "pcm_file", "many_channels_" + seed.name, bytes(data))
    # Images: sizes and samples per pixel far beyond what the data holds.
    write(out / "tiff", "many_samples", tiff(16839, 4, 5604, 1, b"\0" * 64))
    write(out / "tiff", "wide", tiff(65535, 65535, 1, 8, b"\0" * 64))
    write(out / "png", "huge", png(65535, 65535))
    write(out / "gif", "huge", gif(65535, 65535))
    for seed in sorted((out / "jpeg2000").glob("*")):
        write(out / "jpeg2000", "huge_" + seed.name, j2k_siz(seed.read_bytes(), 8, 23298, 1))
    # Metadata: a compressed frame that inflates to 64 MiB.
    write(out / "id3_container", "compressed_bomb", id3_compressed_bomb(64 << 20))
    return 0


if __name__ == "__main__":
    sys.exit(main())
