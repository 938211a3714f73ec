// Media files made by the tests themselves: MP3 files with ID3v2.2, 2.3 and 2.4 tags and ID3v1 tags
// written byte by byte (so the reader is tested against tags it did not write), JFIF and EXIF JPEG files
// written by libjpeg with EXIF data built by libexif, and temporary folders. What an independent reader
// (the distribution's Python mutagen) makes of an MP3's tags.
#pragma once

#include "base/io.h"
#include "base/unique_fd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-utils.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace vell::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes SyncSafe(uint32_t n) {
    return {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F), uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
}

inline Bytes BigEndian32(uint32_t n) {
    return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
}

// `size` zero bytes deflated (the zlib format), made a piece at a time: a few kilobytes that inflate to
// far more, as a hostile file holds them.
inline Bytes DeflatedZeros(uint64_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes out;
    Bytes piece(1 << 16);
    for (uint64_t left = size;;) {
        const uint64_t now = std::min<uint64_t>(left, zeros.size());
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(now);
        left -= now;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = piece.data();
            stream.avail_out = static_cast<uInt>(piece.size());
            result = deflate(&stream, flush);
            out.insert(out.end(), piece.begin(), piece.end() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// One frame of a tag of that major version (2, 3 or 4): its id, its size and flags, its data.
inline Bytes Id3Frame(int version, const std::string& id, const Bytes& data, uint16_t flags = 0) {
    const auto size = static_cast<uint32_t>(data.size());
    Bytes frame = ToBytes(id);
    if (version == 2) {
        frame = frame + Bytes{uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    } else {
        frame = frame + (version == 4 ? SyncSafe(size) : BigEndian32(size));
        frame = frame + Bytes{uint8_t(flags >> 8), uint8_t(flags)};
    }
    return frame + data;
}

// A text frame's data: the encoding byte and the encoded text.
inline Bytes Latin1Text(const std::string& latin1) {
    return Bytes{0} + ToBytes(latin1);
}
inline Bytes Utf8Text(const std::string& utf8) {
    return Bytes{3} + ToBytes(utf8);
}
// UTF-16 little-endian with its byte-order mark (encoding 1), from UTF-16 code units.
inline Bytes Utf16Text(const std::u16string& text) {
    Bytes data{1, 0xFF, 0xFE};
    for (char16_t c : text) {
        data.push_back(uint8_t(c & 0xFF));
        data.push_back(uint8_t(c >> 8));
    }
    return data;
}
inline Bytes Utf16BEText(const std::u16string& text) {
    Bytes data{2};
    for (char16_t c : text) {
        data.push_back(uint8_t(c >> 8));
        data.push_back(uint8_t(c & 0xFF));
    }
    return data;
}

// A tag of the frames with padding bytes after them; flags and an extended header as given.
inline Bytes Id3Tag(int version, const std::vector<Bytes>& frames, size_t padding = 16, uint8_t flags = 0,
                    const Bytes& extendedHeader = {}) {
    Bytes body = extendedHeader;
    for (const Bytes& f : frames)
        body = body + f;
    body.resize(body.size() + padding, 0);
    return ToBytes("ID3") + Bytes{uint8_t(version), 0, flags} + SyncSafe(static_cast<uint32_t>(body.size())) +
           body;
}

// An ID3v1.1 tag: the texts are Latin-1 and cut to their fields; a track of 0 makes it an ID3v1.0 tag
// with a 30-byte comment.
inline Bytes Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
                      const std::string& year, const std::string& comment, uint8_t track, uint8_t genre) {
    auto field = [](const std::string& text, size_t size) {
        Bytes bytes = ToBytes(text.substr(0, size));
        bytes.resize(size, 0);
        return bytes;
    };
    Bytes tag = ToBytes("TAG") + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    if (track == 0)
        return tag + field(comment, 30) + Bytes{genre};
    return tag + field(comment, 28) + Bytes{0, track, genre};
}

// A few silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) that follow the tag.
inline Bytes Mp3Audio(int frames = 4) {
    Bytes audio;
    for (int i = 0; i < frames; ++i) {
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x64;
        audio = audio + frame;
    }
    return audio;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tags of an MP3 as the distribution's Python mutagen reads them: "v2.N" (or "no v2") and a line
// "ID=text|text" per ID3v2 frame ("ID" alone for frames without text), then "v1" and the ID3v1 tag's
// fields as frames when the file ends in one. "<mutagen failed>" when the reader could not run.
inline std::string MutagenTags(const std::filesystem::path& path) {
    static const char kScript[] = R"(import sys
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1
def show(prefix, frames):
    for f in frames:
        text = getattr(f, "text", None)
        print(prefix + f.FrameID + ("" if text is None else "=" + "|".join(str(t) for t in text)))
try:
    tag = ID3(sys.argv[1], translate=False, load_v1=False)
    print("v2.%d" % tag.version[1])
    show("", tag.values())
except ID3NoHeaderError:
    print("no v2")
data = open(sys.argv[1], "rb").read()
v1 = ParseID3v1(data[-128:], 3) if len(data) >= 128 else None
if v1 is not None:
    print("v1")
    show("v1 ", v1.values())
)";
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return "<mutagen failed>";
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
    std::string program = "/usr/bin/python3", option = "-c", script = kScript, file = path.string();
    char* argv[] = {program.data(), option.data(), script.data(), file.data(), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.Reset();
    std::string out;
    char buffer[4096];
    for (ssize_t got;
         started && (got = RetryOnEintr([&] { return read(readEnd.Get(), buffer, sizeof buffer); })) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    int status = 0;
    if (!started || RetryOnEintr([&] { return waitpid(pid, &status, 0); }) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "<mutagen failed>";
    return out;
}

// A baseline JPEG of a grey picture written by libjpeg; with exif, the EXIF data is written as the APP1
// section right after the SOI instead of the JFIF APP0 section.
inline Bytes MakeJpeg(int width, int height, const Bytes* exif = nullptr) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    if (exif)
        cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (exif)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif->data(), static_cast<unsigned int>(exif->size()));
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3, 0x80);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

// EXIF data (from its "Exif" header on) with the mandatory entries and a camera make and model.
inline Bytes MakeExif(const char* make, const char* model) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    exif_data_fix(data);
    auto addText = [&](ExifTag tag, const char* text) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(data->ifd[EXIF_IFD_0], entry);
        exif_entry_initialize(entry, tag);
        entry->format = EXIF_FORMAT_ASCII;
        entry->components = std::strlen(text) + 1;
        entry->size = static_cast<unsigned int>(entry->components);
        free(entry->data);
        entry->data = static_cast<unsigned char*>(malloc(entry->size));
        std::memcpy(entry->data, text, entry->size);
        exif_entry_unref(entry);
    };
    addText(EXIF_TAG_MAKE, make);
    addText(EXIF_TAG_MODEL, model);
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &saved, &size);
    Bytes bytes(saved, saved + size);
    free(saved);
    exif_data_unref(data);
    return bytes;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellmeta.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace vell::testing
