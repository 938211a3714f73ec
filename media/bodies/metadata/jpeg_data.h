// A JPEG file split into its marker sections and written back. Each section is 0xFF, a marker byte and,
// except for SOI and EOI, a 16-bit big-endian length that counts itself and the data; the entropy-coded
// image follows the SOS section up to the closing EOI. An APP1 section holding EXIF data is kept as a
// parsed libexif object (written back through libexif); every other section, other APP1 sections
// included, is kept as its bytes.
#pragma once

#include "media/bodies/metadata/exif_library.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vell::bodies {

inline constexpr uint8_t kJPEGMarkerSOI = 0xD8;
inline constexpr uint8_t kJPEGMarkerEOI = 0xD9;
inline constexpr uint8_t kJPEGMarkerSOS = 0xDA;
inline constexpr uint8_t kJPEGMarkerAPP0 = 0xE0;
inline constexpr uint8_t kJPEGMarkerAPP1 = 0xE1;

// Files larger than this are not loaded.
inline constexpr uint64_t kMaxJPEGFileSize = uint64_t{1} << 30;

// One reference to a libexif object.
struct ExifDataUnref {
    void operator()(ExifData* data) const { exif::exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataUnref>;
// One more reference to the object (none for null).
ExifDataPtr ShareExifData(ExifData* data);

struct JPEGSection {
    uint8_t marker = 0;
    std::vector<uint8_t> data; // the bytes after the length (empty for SOI, EOI and parsed EXIF)
    ExifDataPtr exif;          // an APP1 section's EXIF data
};

struct JPEGData {
    std::vector<JPEGSection> sections;
    std::vector<uint8_t> scanData; // the bytes after the SOS section, before the EOI
};

// Records are shared by reference counting; the last owner releases the sections and EXIF objects.
std::shared_ptr<JPEGData> JPEGDataNew();
std::shared_ptr<JPEGData> JPEGDataNewFromData(const uint8_t* bytes, size_t size);
std::shared_ptr<JPEGData> JPEGDataNewFromFile(const std::string& path);

// Replaces the record's contents with the sections read from the bytes. Reading stops at the first byte
// that is not a marker (or an eighth fill byte 0xFF) and at a section that runs past the end; what was
// read until then stays.
void JPEGDataLoadData(JPEGData& data, const uint8_t* bytes, size_t size);
// Reads the whole file and loads it; false (and an empty record) for a file that cannot be read, is not
// a plain file or is larger than kMaxJPEGFileSize.
bool JPEGDataLoadFile(JPEGData& data, const std::string& path);

// The file's bytes; false when a section cannot be written (EXIF data libexif cannot save, or a section
// longer than a length field can count).
bool JPEGDataSaveData(const JPEGData& data, std::vector<uint8_t>& bytes);
// Writes the file through a temporary file renamed over it; the old file stays whole on any failure.
bool JPEGDataSaveFile(const JPEGData& data, const std::string& path);

// The first APP1 section's EXIF data, with one more reference; none without one.
ExifDataPtr JPEGDataGetExifData(const JPEGData& data);
// Replaces the EXIF data of the first EXIF APP1 section, or inserts an APP1 section after the SOI. The
// record takes its own reference; null changes nothing.
void JPEGDataSetExifData(JPEGData& data, ExifData* exif);

// Reports the second section through ExifDumpPrintf: nothing for SOI and EOI, the EXIF dump for EXIF
// data, otherwise its size and "Unknown content.".
void JPEGDataDump(const JPEGData& data);

// The marker's name and description from the JPEG standard's table; null for an unknown marker.
const char* JPEGMarkerName(uint32_t marker);
const char* JPEGMarkerDescription(uint32_t marker);

} // namespace vell::bodies
