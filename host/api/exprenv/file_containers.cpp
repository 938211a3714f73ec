/*
 * Turns files into container contents. ReadFileToEmbed reads a file, keeps its last path component
 * as its name, picks the stream type from the extension, and for PNG, GIF, JPEG and PICT reads the
 * picture's width and height from the bytes themselves. A PICT file's 512-byte header is removed
 * first when the picture is found after it, so the size comes from the picture itself. ReadToEnd
 * reads through a caller's callback up to kMaxEmbeddedFileSize and grows its buffer past the
 * expected size if more bytes arrive. ReferenceTextFor builds the three-line text of a container
 * stored by reference.
 */
#include "exprenv/file_containers.h"

#include "base/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/environment.h"
#include "exprenv/host_paths.h"
#include "hostapi/utf8_paths.h"

namespace hostapi::calc {

namespace {

constexpr size_t kPictFileHeaderSize = 512;

struct ExtensionType {
    std::string_view extension;
    vell::FourCC type;
};

// Extensions are compared through SameName; a file name whose extension is not listed gets the
// type FILE.
constexpr std::array kExtensionTypes{
    ExtensionType{"jpg", vell::FourCC("JPEG")},  ExtensionType{"jpeg", vell::FourCC("JPEG")},
    ExtensionType{"png", vell::FourCC("PNGf")},  ExtensionType{"gif", vell::FourCC("GIFf")},
    ExtensionType{"tif", vell::FourCC("TIFF")},  ExtensionType{"tiff", vell::FourCC("TIFF")},
    ExtensionType{"bmp", vell::FourCC("BMPf")},  ExtensionType{"pct", vell::FourCC("PICT")},
    ExtensionType{"pict", vell::FourCC("PICT")}, ExtensionType{"jp2", vell::FourCC("jp2 ")},
    ExtensionType{"psd", vell::FourCC("8BPS")},  ExtensionType{"mov", vell::FourCC("MOV ")},
    ExtensionType{"mp4", vell::FourCC("MPG4")},  ExtensionType{"m4v", vell::FourCC("MPG4")},
    ExtensionType{"mpg", vell::FourCC("MPEG")},  ExtensionType{"mpeg", vell::FourCC("MPEG")},
    ExtensionType{"avi", vell::FourCC("AVI ")},  ExtensionType{"wmv", vell::FourCC("WMV ")},
    ExtensionType{"mp3", vell::FourCC("MP3 ")},  ExtensionType{"wav", vell::FourCC("WAV ")},
    ExtensionType{"aif", vell::FourCC("AIFF")},  ExtensionType{"aiff", vell::FourCC("AIFF")},
    ExtensionType{"au", vell::FourCC("AU  ")},   ExtensionType{"m4a", vell::FourCC("M4A ")},
    ExtensionType{"wma", vell::FourCC("WMA ")},  ExtensionType{"snd", vell::FourCC("snd ")},
};

uint32_t BigEndian16(std::span<const uint8_t> b, size_t at) {
    return vell::LoadBE16(&b[at]);
}
uint32_t BigEndian32(std::span<const uint8_t> b, size_t at) {
    return vell::LoadBE32(&b[at]);
}
uint32_t LittleEndian16(std::span<const uint8_t> b, size_t at) {
    return vell::LoadLE16(&b[at]);
}

std::optional<PictureSize> PngSize(std::span<const uint8_t> b) {
    // The 8-byte signature must be followed by the IHDR chunk, whose type is at offset 12 and
    // whose width and height are big-endian at 16 and 20; that is why 24 bytes are required.
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 24 || std::memcmp(b.data(), kSignature, sizeof kSignature) != 0 ||
        std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return PictureSize{BigEndian32(b, 16), BigEndian32(b, 20)};
}

std::optional<PictureSize> GifSize(std::span<const uint8_t> b) {
    // The width and height are little-endian at offsets 6 and 8, right after the six-byte version
    // signature; 10 bytes are needed.
    if (b.size() < 10 || (std::memcmp(b.data(), "GIF87a", 6) != 0 && std::memcmp(b.data(), "GIF89a", 6) != 0))
        return std::nullopt;
    return PictureSize{LittleEndian16(b, 6), LittleEndian16(b, 8)};
}

// Walks the marker segments up to the first start-of-frame, which holds the picture's size.
std::optional<PictureSize> JpegSize(std::span<const uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    size_t at = 2;
    // Each marker needs 4 bytes: FF, the marker code, and a two-byte length.
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return std::nullopt;
        uint8_t marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, or scan data before any frame
            return std::nullopt;
        // The length counts its own two bytes but not FF and the marker code, so the next marker
        // is at at + 2 + length. A length below 2 cannot describe a segment and is rejected.
        uint32_t length = BigEndian16(b, at + 2);
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC lie in the C0–CF range but are not frame markers.
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7 || at + 9 > b.size())
                return std::nullopt;
            // After the length come precision at +4, height at +5 and width at +7, so 9 bytes from
            // the marker are needed. For example, FF C0 00 11 08 01 E0 02 80 gives height 0x01E0 =
            // 480 and width 0x0280 = 640.
            return PictureSize{BigEndian16(b, at + 7), BigEndian16(b, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// A picture's own bytes begin with its size word and its frame (top, left, bottom, right), then the
// version opcode: 0x1101, or 0x0011 0x02FF.
bool PictureStartsAt(std::span<const uint8_t> b, size_t at) {
    // The frame takes 8 bytes after the 2-byte size word, so the version opcode starts at +10; the
    // 0x0011 0x02FF form needs two more bytes.
    if (b.size() < at + 12)
        return false;
    const uint8_t* v = b.data() + at + 10;
    return (v[0] == 0x11 && v[1] == 0x01) ||
           (b.size() >= at + 14 && v[0] == 0x00 && v[1] == 0x11 && v[2] == 0x02 && v[3] == 0xFF);
}

std::optional<PictureSize> PictSize(std::span<const uint8_t> b) {
    if (!PictureStartsAt(b, 0))
        return std::nullopt;
    // The frame coordinates are read as signed values, so a frame with negative coordinates still
    // measures correctly: top 0, left 0, bottom 480, right 640 gives 640 by 480.
    const auto top = int16_t(BigEndian16(b, 2)), left = int16_t(BigEndian16(b, 4));
    const auto bottom = int16_t(BigEndian16(b, 6)), right = int16_t(BigEndian16(b, 8));
    if (right <= left || bottom <= top)
        return std::nullopt;
    return PictureSize{uint32_t(right - left), uint32_t(bottom - top)};
}

} // namespace

vell::FourCC StreamTypeForName(std::string_view fileName) {
    // The last dot decides: "photo.backup.jpg" gives jpg, and a name without a dot gives FILE.
    size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view extension = fileName.substr(dot + 1);
        for (const ExtensionType& e : kExtensionTypes)
            if (SameName(extension, e.extension))
                return e.type;
    }
    return vell::FourCC("FILE");
}

std::optional<PictureSize> PictureSizeOf(vell::FourCC type, std::span<const uint8_t> bytes) {
    std::optional<PictureSize> size;
    // Only these four types are measured; every other type gives no size.
    if (type == vell::FourCC("PNGf"))
        size = PngSize(bytes);
    else if (type == vell::FourCC("GIFf"))
        size = GifSize(bytes);
    else if (type == vell::FourCC("JPEG"))
        size = JpegSize(bytes);
    else if (type == vell::FourCC("PICT"))
        size = PictSize(bytes);
    // A zero width or height, such as a PNG header saying 0 wide, counts as no size.
    if (size && (size->width == 0 || size->height == 0))
        return std::nullopt;
    return size;
}

objects::StreamBytes ReadToEnd(const std::string& path, uint64_t expectedSize,
                               const std::function<size_t(uint8_t* into, size_t room)>& readSome) {
    if (expectedSize > kMaxEmbeddedFileSize)
        throw FileError("\"" + path + "\" is larger than 1 GiB");
    // Read into a buffer of the expected size, and on to the end rather than trusting the size: the file
    // may grow meanwhile, within the limit.
    vell::LargeBuffer bytes(static_cast<size_t>(expectedSize), false);
    // used counts the filled bytes. Once the buffer is full, reads go into chunk, and any bytes
    // read there force a larger buffer: twice the old size, at least used plus one chunk, capped
    // at the limit. For example, with expectedSize 0 a first read of 100 bytes makes a buffer of
    // 65536 bytes holding those 100.
    size_t used = 0;
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        const bool full = used == bytes.size();
        uint8_t* into = full ? chunk.data() : bytes.data() + used;
        const size_t got = readSome(into, full ? chunk.size() : bytes.size() - used);
        // A zero read ends the loop; if the file is shorter than expected, the buffer is only
        // partly used, and only used is passed on as the length.
        if (got == 0)
            break;
        // Checked on every read, so a file that grows during reading cannot pass the limit.
        if (used + got > kMaxEmbeddedFileSize)
            throw FileError("\"" + path + "\" is larger than 1 GiB");
        if (full) {
            vell::LargeBuffer longer(
                std::min<size_t>(std::max(2 * bytes.size(), used + chunk.size()), kMaxEmbeddedFileSize),
                false);
            std::copy_n(bytes.data(), used, longer.data());
            std::copy_n(chunk.data(), got, longer.data() + used);
            bytes = std::move(longer);
        }
        used += got;
    }
    return objects::StreamBytes(std::move(bytes), used);
}

EmbeddedFile ReadFileToEmbed(const std::string& path) {
    EmbeddedFile embedded;
    embedded.bytes = ReadPlainFile(path);
    // Only the last path component is kept as the stored name.
    embedded.name = Utf8FromPath(PathFromUtf8(path).filename());
    embedded.dataType = StreamTypeForName(embedded.name);
    // A picture file's 512-byte header is not part of the picture: a container holds the picture alone.
    const std::span<const uint8_t> bytes(embedded.bytes.data(), embedded.bytes.size());
    // The header is dropped only when the picture does not start at 0 but does start at 512, so a
    // PICT file without a header is kept whole.
    if (embedded.dataType == vell::FourCC("PICT") && !PictureStartsAt(bytes, 0) &&
        PictureStartsAt(bytes, kPictFileHeaderSize))
        embedded.bytes = embedded.bytes.From(kPictFileHeaderSize);
    embedded.size = PictureSizeOf(embedded.dataType, {embedded.bytes.data(), embedded.bytes.size()});
    return embedded;
}

std::string ReferenceTextFor(const std::string& path) {
    if (path.empty())
        throw FileError("an empty path names no file");
    if (path.find_first_of("\r\n") != std::string::npos)
        throw FileError("a path with a line break cannot be stored by reference");
    std::filesystem::path absolute = AbsolutePathOf(path);
    std::string name = Utf8FromPath(absolute.filename());
    if (name.empty()) // "folder/": the name is the last folder's
        name = Utf8FromPath(absolute.parent_path().filename());
    // Three lines separated by carriage returns: the size, the file name, then the reference kind
    // with the host path. A line break inside the path would break this layout, which is why such
    // paths are refused above.
    return "size:0,0\rfile:" + name + "\r" + kFileReferenceKind + ":" + HostPathOf(absolute);
}

std::string BootVolumeName() {
    std::optional<std::string> setting = vell::GetEnv("VELLARION_BOOT_VOLUME_NAME");
    // An unset or empty setting gives "Linux".
    return setting && !setting->empty() ? *setting : "Linux";
}

} // namespace hostapi::calc
