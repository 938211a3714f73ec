// The settings text that keeps an exporter's settings in a script: "<hex>", two upper-case hexadecimal
// digits per byte of the packed settings, "</hex>". The packed form is a 4-byte big-endian count of the
// settings bytes followed by a zlib stream of them. The reader refuses anything else with -50, caps the
// count it is told and checks that the stream inflates to exactly that count.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/fourcc.h"
#include "media/framework/movie.h"

namespace vell::media {

// Settings larger than this are refused, packed or not.
inline constexpr uint32_t kMaxSettingsBytes = 1u << 20;

Result<Bytes> PackSettings(std::span<const uint8_t> settings);
Result<Bytes> UnpackSettings(std::span<const uint8_t> packed);

// Upper-case hexadecimal digits of the bytes (no tags).
std::string HexText(std::span<const uint8_t> bytes);
// "<hex>" + HexText(PackSettings(settings)) + "</hex>".
Result<std::string> MakeSettingsText(std::span<const uint8_t> settings);
// The settings of a settings text.
Result<Bytes> ReadSettingsText(std::string_view text);

// A format code of 4 characters ("AIFF") or 8 hexadecimal digits ("41494646"); -50 otherwise.
Result<FourCC> ParseFormatCode(std::string_view text);

} // namespace vell::media
