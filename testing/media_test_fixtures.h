// Media files made by the tests themselves: MP3 files with ID3v2.2, 2.3 and 2.4 tags written byte by
// byte (so the reader is tested against tags it did not write), JFIF and EXIF JPEG files written by
// libjpeg with EXIF data built by libexif, and temporary folders.
#pragma once

#include <gtest/gtest.h>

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

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-utils.h>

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

// A tag of the frames with padding bytes after them.
inline Bytes Id3Tag(int version, const std::vector<Bytes>& frames, size_t padding = 16) {
    Bytes body;
    for (const Bytes& f : frames)
        body = body + f;
    body.resize(body.size() + padding, 0);
    return ToBytes("ID3") + Bytes{uint8_t(version), 0, 0} + SyncSafe(static_cast<uint32_t>(body.size())) +
           body;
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
