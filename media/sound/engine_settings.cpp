/*
 * Looks up setting tags case-insensitively in two fixed tables, one for reading settings and one
 * for writing them, formats the framework version as three digits, and rounds a stored float for
 * display. Lookup lowers the whole input and compares it exactly, so surrounding blanks make it
 * fail. Several spellings map to one EngineTag.
 */
#include "media/sound/engine_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "media/framework/version.h"

namespace vell::sound {
namespace {

struct TagRow {
    const char* tag;
    EngineTag value;
};

// The version and the reference-movie workaround each have two spellings here. "recording", the
// version and "playstatus" appear only in this table.
constexpr TagRow kGetTags[] = {
    {"recording", EngineTag::kRecording},
    {"quicktime-version", EngineTag::kFrameworkVersion},
    {"quicktime", EngineTag::kFrameworkVersion},
    {"lmworkaround", EngineTag::kReferenceMovieWorkaround},
    {"earlierqtcompatibility", EngineTag::kReferenceMovieWorkaround},
    {"rfworkaround", EngineTag::kRemoteMediaWorkaround},
    {"playstatus", EngineTag::kPlayStatus},
    {"volume", EngineTag::kVolume},
    {"tempo", EngineTag::kTempo},
    {"balance", EngineTag::kBalance},
};

// "loglevel" appears only in this table.
constexpr TagRow kSetTags[] = {
    {"lmworkaround", EngineTag::kReferenceMovieWorkaround},
    {"earlierqtcompatibility", EngineTag::kReferenceMovieWorkaround},
    {"rfworkaround", EngineTag::kRemoteMediaWorkaround},
    {"volume", EngineTag::kVolume},
    {"tempo", EngineTag::kTempo},
    {"balance", EngineTag::kBalance},
    {"loglevel", EngineTag::kLogLevel},
};

// Each byte is lowered through unsigned char, because std::tolower on a negative char is
// undefined. The scan is linear and the first equal row wins.
template <size_t N>
std::optional<EngineTag> Find(const TagRow (&rows)[N], std::string_view tag) {
    std::string lower(tag);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const TagRow& row : rows) {
        if (lower == row.tag)
            return row.value;
    }
    return std::nullopt;
}

} // namespace

std::optional<EngineTag> FindGetTag(std::string_view tag) {
    return Find(kGetTags, tag);
}

std::optional<EngineTag> FindSetTag(std::string_view tag) {
    return Find(kSetTags, tag);
}

std::string FrameworkVersionText() {
    const uint32_t v = media::kFrameworkVersion;
    char text[16];
    // The shifts take bits 24-27, 20-23 and 16-19 and print each nibble in decimal. Nibbles 7, 5
    // and 0 give "750".
    std::snprintf(text, sizeof text, "%u%u%u", v >> 24 & 0xF, v >> 20 & 0xF, v >> 16 & 0xF);
    return text;
}

double SettingForDisplay(float value) {
    // The float nearest 0.7 lies just below it: a ten-thousandth keeps it from flooring to 0.69.
    return std::floor(double(value) * 100 + 1e-4) / 100;
}

} // namespace vell::sound
