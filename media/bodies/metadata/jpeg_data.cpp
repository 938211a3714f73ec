/*
 * Splits JPEG bytes into a JPEGData: its marker sections in file order, plus the scan bytes that
 * follow the SOS section. An APP1 section whose content starts with the EXIF header is parsed by
 * libexif, loaded on demand, and kept as ExifData instead of bytes. Saving rebuilds the file from
 * the sections, serialising EXIF again and placing the scan bytes right after SOS. JPEGDataDump
 * reports only the second section. The name and description lookups share one marker table.
 */
#include "media/bodies/metadata/jpeg_data.h"

#include "base/file_access.h"
#include "base/io.h"
#include "media/bodies/metadata/exif_dump.h"
#include "media/framework/output_file.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace vell::bodies {
namespace {

// Up to 7 fill bytes of 0xFF are skipped before a marker; an eighth 0xFF is then read as the
// marker itself and loading stops there.
constexpr size_t kMaxFillBytes = 7;
// A section's 16-bit length counts its own two bytes, so its content is at most 0xFFFD bytes.
constexpr size_t kMaxSectionLength = 0xFFFF;
// The six bytes that open the content of an EXIF APP1 section.
constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// One row of the marker table: the marker byte after 0xFF, with its short name and a description.
struct MarkerInfo {
    uint8_t marker;
    const char* name;
    const char* description;
};

// Searched linearly by FindMarker; a marker byte absent from the table has neither name nor
// description.
constexpr std::array<MarkerInfo, 62> kMarkers{{
    {0xC0, "SOF0", "Encoding (baseline)"},
    {0xC1, "SOF1", "Encoding (extended sequential)"},
    {0xC2, "SOF2", "Encoding (progressive)"},
    {0xC3, "SOF3", "Encoding (lossless)"},
    {0xC5, "SOF5", "Encoding (differential sequential)"},
    {0xC6, "SOF6", "Encoding (differential progressive)"},
    {0xC7, "SOF7", "Encoding (differential lossless)"},
    {0xC9, "SOF9", "Encoding (extended sequential, arithmetic)"},
    {0xCA, "SOF10", "Encoding (progressive, arithmetic)"},
    {0xCB, "SOF11", "Encoding (lossless, arithmetic)"},
    {0xCD, "SOF13", "Encoding (differential sequential, arithmetic)"},
    {0xCE, "SOF14", "Encoding (differential progressive, arithmetic)"},
    {0xCF, "SOF15", "Encoding (differential lossless, arithmetic)"},
    {0xD8, "SOI", "Start of image"},
    {0xD9, "EOI", "End of image"},
    {0xDA, "SOS", "Start of scan"},
    {0xFE, "COM", "Comment"},
    {0xC4, "DHT", "Define Huffman table"},
    {0xC8, "JPG", "Extension"},
    {0xCC, "DAC", "Define arithmetic coding conditioning"},
    {0xD1, "RST1", "Restart 1"},
    {0xD2, "RST2", "Restart 2"},
    {0xD3, "RST3", "Restart 3"},
    {0xD4, "RST4", "Restart 4"},
    {0xD5, "RST5", "Restart 5"},
    {0xD6, "RST6", "Restart 6"},
    {0xD7, "RST7", "Restart 7"},
    {0xDB, "DQT", "Define quantization table"},
    {0xDC, "DNL", "Define number of lines"},
    {0xDD, "DRI", "Define restart interval"},
    {0xDE, "DHP", "Define hierarchical progression"},
    {0xDF, "EXP", "Expand reference component"},
    {0xE0, "APP0", "Application segment 0"},
    {0xE1, "APP1", "Application segment 1"},
    {0xE2, "APP2", "Application segment 2"},
    {0xE3, "APP3", "Application segment 3"},
    {0xE4, "APP4", "Application segment 4"},
    {0xE5, "APP5", "Application segment 5"},
    {0xE6, "APP6", "Application segment 6"},
    {0xE7, "APP7", "Application segment 7"},
    {0xE8, "APP8", "Application segment 8"},
    {0xE9, "APP9", "Application segment 9"},
    {0xEA, "APP10", "Application segment 10"},
    {0xEB, "APP11", "Application segment 11"},
    {0xEC, "APP12", "Application segment 12"},
    {0xED, "APP13", "Application segment 13"},
    {0xEE, "APP14", "Application segment 14"},
    {0xEF, "APP15", "Application segment 15"},
    {0xF0, "JPG0", "Extension 0"},
    {0xF1, "JPG1", "Extension 1"},
    {0xF2, "JPG2", "Extension 2"},
    {0xF3, "JPG3", "Extension 3"},
    {0xF4, "JPG4", "Extension 4"},
    {0xF5, "JPG5", "Extension 5"},
    {0xF6, "JPG6", "Extension 6"},
    {0xF7, "JPG7", "Extension 7"},
    {0xF8, "JPG8", "Extension 8"},
    {0xF9, "JPG9", "Extension 9"},
    {0xFA, "JPG10", "Extension 10"},
    {0xFB, "JPG11", "Extension 11"},
    {0xFC, "JPG12", "Extension 12"},
    {0xFD, "JPG13", "Extension 13"},
}};

// Returns the first row whose marker equals the value, or nullptr; values above 0xFF never match.
const MarkerInfo* FindMarker(uint32_t marker) {
    for (const MarkerInfo& info : kMarkers)
        if (info.marker == marker)
            return &info;
    return nullptr;
}

// SOI and EOI stand alone: no length field or content follows them, when loading or saving.
bool HasNoLength(uint8_t marker) {
    return marker == kJPEGMarkerSOI || marker == kJPEGMarkerEOI;
}

bool StartsWithExifHeader(const uint8_t* data, size_t size) {
    // The size test comes first, so memcmp never reads past a content shorter than six bytes.
    return size >= sizeof kExifHeader && std::memcmp(data, kExifHeader, sizeof kExifHeader) == 0;
}

// Parses a whole APP1 section (from its 0xFF on) keeping every entry as stored: libexif neither drops
// tags it does not know nor adds the ones the standard asks for. Without libexif the section stays as its
// bytes.
ExifDataPtr ParseExif(const uint8_t* section, size_t size) {
    // On nullptr the caller keeps the section's raw content bytes instead.
    if (!exif::Load().ok())
        return nullptr;
    ExifDataPtr exif(exif::exif_data_new());
    if (!exif)
        return nullptr;
    exif::exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif::exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif::exif_data_load_data(exif.get(), section, static_cast<unsigned int>(size));
    return exif;
}

// Big-endian, high byte first: a length of 300 is written as 0x01 0x2C.
void AppendLength(std::vector<uint8_t>& bytes, size_t length) {
    bytes.push_back(static_cast<uint8_t>(length >> 8));
    bytes.push_back(static_cast<uint8_t>(length));
}

// Writes 0xFF, the marker, then the length and content. It returns false when the content plus its
// two length bytes would exceed 0xFFFF; the bytes already appended stay in the vector.
bool AppendSection(std::vector<uint8_t>& bytes, const JPEGSection& section) {
    bytes.push_back(0xFF);
    bytes.push_back(section.marker);
    if (HasNoLength(section.marker))
        return true;
    if (section.exif) {
        unsigned char* saved = nullptr;
        unsigned int savedSize = 0;
        exif::exif_data_save_data(section.exif.get(), &saved, &savedSize);
        // Frees libexif's buffer on every return path below, including the failure one.
        std::unique_ptr<unsigned char, decltype(&free)> owner(saved, &free);
        if (!saved || savedSize + size_t{2} > kMaxSectionLength)
            return false;
        AppendLength(bytes, savedSize + size_t{2});
        bytes.insert(bytes.end(), saved, saved + savedSize);
        return true;
    }
    if (section.data.size() + 2 > kMaxSectionLength)
        return false;
    AppendLength(bytes, section.data.size() + 2);
    bytes.insert(bytes.end(), section.data.begin(), section.data.end());
    return true;
}

// Reads a whole plain file of at most kMaxJPEGFileSize bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; the S_ISREG test then rejects
    // such files.
    const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) <= kMaxJPEGFileSize;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        // Fails unless ReadAll reports the whole file size read, so a short read counts as
        // failure.
        ok = ReadAll(fd, bytes).Complete(bytes.size());
    }
    close(fd);
    return ok;
}

} // namespace

// Takes an extra reference before wrapping, so the caller keeps its own reference; null gives an
// empty pointer.
ExifDataPtr ShareExifData(ExifData* data) {
    if (data)
        exif::exif_data_ref(data);
    return ExifDataPtr(data);
}

std::shared_ptr<JPEGData> JPEGDataNew() {
    // With nothrow new an allocation failure yields an empty pointer, which the two creators below
    // check before loading.
    return std::shared_ptr<JPEGData>(new (std::nothrow) JPEGData);
}

std::shared_ptr<JPEGData> JPEGDataNewFromData(const uint8_t* bytes, size_t size) {
    std::shared_ptr<JPEGData> data = JPEGDataNew();
    if (data)
        JPEGDataLoadData(*data, bytes, size);
    return data;
}

std::shared_ptr<JPEGData> JPEGDataNewFromFile(const std::string& path) {
    std::shared_ptr<JPEGData> data = JPEGDataNew();
    if (data)
        JPEGDataLoadFile(*data, path);
    return data;
}

// Clears both parts first, then reads sections until the bytes end or the first malformed point,
// keeping what came before it. For FF D8 FF E1 00 10: SOI is kept, then position reaches 4, the
// length is 16, the content is 14 bytes from offset 6, and position moves to 20.
void JPEGDataLoadData(JPEGData& data, const uint8_t* bytes, size_t size) {
    data.sections.clear();
    data.scanData.clear();
    if (!bytes)
        return;
    size_t position = 0;
    while (position < size) {
        size_t fill = 0;
        while (fill < kMaxFillBytes && position + fill < size && bytes[position + fill] == 0xFF)
            ++fill;
        if (position + fill >= size)
            return;
        const uint8_t marker = bytes[position + fill];
        // Bytes below 0xC0 are not section markers here, and 0xFF means more fill than allowed.
        if (marker < 0xC0 || marker == 0xFF)
            return;
        const size_t markerStart = position + fill - 1; // the 0xFF before the marker (when there is one)
        position += fill + 1;
        if (HasNoLength(marker)) {
            data.sections.push_back(JPEGSection{marker, {}, nullptr});
            continue;
        }
        // Two bytes are needed for the length field.
        if (size - position < 2)
            return;
        const size_t length = size_t{bytes[position]} << 8 | bytes[position + 1];
        // A length below 2 cannot count itself; one larger than the remaining bytes runs past the
        // data.
        if (length < 2 || length > size - position)
            return;
        const uint8_t* content = bytes + position + 2;
        const size_t contentSize = length - 2;
        JPEGSection section{marker, {}, nullptr};
        // fill > 0 makes markerStart the 0xFF before the marker, so libexif gets the section from
        // 0xFF on: length + 2 bytes, e.g. 18 for a length of 16.
        if (marker == kJPEGMarkerAPP1 && fill > 0 && StartsWithExifHeader(content, contentSize))
            section.exif = ParseExif(bytes + markerStart, length + 2);
        // Content is kept as bytes, without its length field, when the section is not EXIF or
        // could not be parsed.
        if (!section.exif)
            section.data.assign(content, content + contentSize);
        data.sections.push_back(std::move(section));
        position += length;
        if (marker == kJPEGMarkerSOS) {
            // The scan runs up to the closing EOI; a file cut short keeps the rest as scan data.
            size_t scanEnd = size;
            // A second-to-last byte of 0xFF is taken as the closing EOI, which the next pass then
            // reads as its own section. For a 1000-byte file ending FF D9 whose SOS ends at 600,
            // the scan data is bytes 600 to 997.
            if (size - position >= 2 && bytes[size - 2] == 0xFF)
                scanEnd = size - 2;
            data.scanData.assign(bytes + position, bytes + scanEnd);
            position = scanEnd;
        }
    }
}

bool JPEGDataLoadFile(JPEGData& data, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        // A failed read still resets the data to empty, so nothing from an earlier load remains.
        JPEGDataLoadData(data, nullptr, 0);
        return false;
    }
    JPEGDataLoadData(data, bytes.data(), bytes.size());
    return true;
}

// Rebuilds the sections in order, with the scan bytes inserted right after the SOS section. On
// failure, bytes holds a partial file.
bool JPEGDataSaveData(const JPEGData& data, std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (const JPEGSection& section : data.sections) {
        if (!AppendSection(bytes, section))
            return false;
        if (section.marker == kJPEGMarkerSOS)
            bytes.insert(bytes.end(), data.scanData.begin(), data.scanData.end());
    }
    return true;
}

bool JPEGDataSaveFile(const JPEGData& data, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!JPEGDataSaveData(data, bytes))
        return false;
    // Written whole beside the file and put in its place when complete (media::OutputFile).
    media::OutputFile out;
    // Each step runs only if the one before it succeeded, so Commit is reached only after a
    // complete write.
    return out.Open(path).ok() && WriteAll(out.fd(), bytes.data(), bytes.size()).Complete(bytes.size()) &&
           out.Commit().ok();
}

// Returns a new reference to the first EXIF section's data, or nullptr when no section holds
// parsed EXIF.
ExifDataPtr JPEGDataGetExifData(const JPEGData& data) {
    for (const JPEGSection& section : data.sections)
        if (section.exif)
            return ShareExifData(section.exif.get());
    return nullptr;
}

// Replaces the data of the first EXIF section. Without one, a new APP1 goes at index 1, after SOI
// in a usual file, or at index 0 when there are no sections. A null exif leaves the data
// unchanged.
void JPEGDataSetExifData(JPEGData& data, ExifData* exif) {
    if (!exif)
        return;
    for (JPEGSection& section : data.sections)
        if (section.exif) {
            section.exif = ShareExifData(exif);
            return;
        }
    JPEGSection section{kJPEGMarkerAPP1, {}, ShareExifData(exif)};
    const size_t at = data.sections.empty() ? 0 : 1;
    data.sections.insert(data.sections.begin() + static_cast<std::ptrdiff_t>(at), std::move(section));
}

// Only the section at index 1 is dumped. EXIF goes through libexif's text dump; any other section
// prints its content size and "Unknown content.". Nothing is printed with fewer than two sections
// or for SOI or EOI.
void JPEGDataDump(const JPEGData& data) {
    if (data.sections.size() < 2)
        return;
    const JPEGSection& section = data.sections[1];
    if (HasNoLength(section.marker))
        return;
    if (section.exif) {
        ExifDataDumpText(section.exif.get());
        return;
    }
    ExifDumpPrintf("  Size: %i\n", static_cast<int>(section.data.size()));
    ExifDumpPrintf("  Unknown content.\n");
}

// nullptr for a marker missing from the table; the same holds for JPEGMarkerDescription below.
const char* JPEGMarkerName(uint32_t marker) {
    const MarkerInfo* info = FindMarker(marker);
    return info ? info->name : nullptr;
}

const char* JPEGMarkerDescription(uint32_t marker) {
    const MarkerInfo* info = FindMarker(marker);
    return info ? info->description : nullptr;
}

} // namespace vell::bodies
