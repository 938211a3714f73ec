// Movie exporters keyed by four-character subtype: each writes a movie's sound into a file of its
// format. Our own code writes WAVE, AIFF, AIFC, 'snd ' ('sfil') and the movie format; FFmpeg encodes
// the compressed ones. Every exporter writes to a temporary file beside the target and renames it over
// the target only when complete, so a failed export leaves the old file as it was.
//
// An exporter's settings are an atom list (ExportSettings::ToAtoms): a script keeps them as a settings
// text and hands them back to convert without a dialog.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/framework/movie.h"

namespace vell::media {

inline constexpr FourCC kExporterType("spit");

struct ExportSettings {
    uint32_t sampleRate = 44100;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t bitRate = 0; // bits per second for the compressed formats; 0 for the exporter's default

    // The settings atoms: 'srat', 'chan', 'ssiz', 'brat', each a 32-bit big-endian value.
    Bytes ToAtoms() const;
    // Reads settings atoms; unknown atoms are skipped. -50 for a malformed list or values out of range.
    static Result<ExportSettings> FromAtoms(std::span<const uint8_t> atoms);
};

class Exporter {
public:
    virtual ~Exporter() = default;
    FourCC subtype;
    FourCC manufacturer;
    std::string name;
    std::string info;               // the information text
    FourCC fileType;                // the Mac file type of the files it writes
    std::string extension;          // of the files it writes
    std::vector<FourCC> mediaTypes; // media types it can write

    virtual ExportSettings DefaultSettings() const = 0;
    // Checks settings against what the format can write; -50 when it cannot.
    virtual Status Validate(const ExportSettings& settings) const = 0;
    // Writes the movie's sound to `path` (replacing it only once the new file is complete).
    virtual Status Export(const Movie& movie, const std::string& path,
                          const ExportSettings& settings) const = 0;
};

// Every exporter, in a fixed order.
const std::vector<const Exporter*>& Exporters();
// The first exporter of the subtype whose manufacturer is `manufacturer`; when none, of any
// manufacturer; none when the subtype has no exporter.
const Exporter* FindExporter(FourCC subtype, FourCC manufacturer = FourCC());

} // namespace vell::media
