/*
 * Converts exporter settings to and from the tagged hexadecimal text. MakeSettingsText packs with
 * PackSettings and then writes hex digits. ReadSettingsText checks the tags and the length,
 * decodes the digits and passes the bytes to UnpackSettings, which matches the stated count
 * against the inflated size. ParseFormatCode reuses HexValue for its eight-digit form.
 */
#include "media/framework/settings_text.h"

#include <zlib.h>

#include "base/byte_order.h"

namespace vell::media {
namespace {

constexpr std::string_view kOpenTag = "<hex>";
constexpr std::string_view kCloseTag = "</hex>";

Status Malformed() {
    return Status(err::kParamError, "The settings text is malformed.");
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

Result<Bytes> PackSettings(std::span<const uint8_t> settings) {
    if (settings.size() > kMaxSettingsBytes)
        return Status(err::kParamError, "The settings are too large.");
    // compressBound gives zlib's worst-case output size, and the buffer is cut back afterwards to
    // the size compress2 reports.
    uLongf size = compressBound(uLong(settings.size()));
    Bytes packed(4 + size);
    StoreBigEndian<uint32_t>(packed.data(), uint32_t(settings.size()));
    // Every zlib failure here is reported as out of memory.
    if (compress2(packed.data() + 4, &size, settings.data(), uLong(settings.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        return Status(err::kMemoryFull);
    packed.resize(4 + size);
    return packed;
}

Result<Bytes> UnpackSettings(std::span<const uint8_t> packed) {
    if (packed.size() < 4)
        return Malformed();
    const uint32_t count = LoadBE32(packed.data());
    // The count is capped before anything is allocated, so a forged count cannot ask for a huge
    // buffer.
    if (count > kMaxSettingsBytes)
        return Malformed();
    Bytes settings(count);
    uLongf size = count;
    const int result = uncompress(settings.data(), &size, packed.data() + 4, uLong(packed.size() - 4));
    // Inflating into exactly count bytes fails when the stream holds more; the size comparison
    // refuses a stream that holds fewer.
    if (result != Z_OK || size != count)
        return Malformed();
    return settings;
}

std::string HexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

Result<std::string> MakeSettingsText(std::span<const uint8_t> settings) {
    Result<Bytes> packed = PackSettings(settings);
    if (!packed)
        return packed.status();
    return std::string(kOpenTag) + HexText(*packed) + std::string(kCloseTag);
}

Result<Bytes> ReadSettingsText(std::string_view text) {
    // The length test sits between the two tag tests, so a text shorter than both tags is refused
    // before its closing tag is looked for.
    if (text.substr(0, kOpenTag.size()) != kOpenTag || text.size() < kOpenTag.size() + kCloseTag.size() ||
        text.substr(text.size() - kCloseTag.size()) != kCloseTag)
        return Malformed();
    const std::string_view body =
        text.substr(kOpenTag.size(), text.size() - kOpenTag.size() - kCloseTag.size());
    // The packed form of the largest settings the reader takes, with room for a stream that does not shrink.
    if (body.size() % 2 != 0 || body.size() / 2 > 4 + kMaxSettingsBytes + kMaxSettingsBytes / 8 + 64)
        return Malformed();
    Bytes packed(body.size() / 2);
    for (size_t i = 0; i < packed.size(); ++i) {
        const int high = HexValue(body[2 * i]);
        const int low = HexValue(body[2 * i + 1]);
        if (high < 0 || low < 0)
            return Malformed();
        // The high digit fills the upper four bits; for example, "4A" gives 0x4A.
        packed[i] = uint8_t(high << 4 | low);
    }
    return UnpackSettings(packed);
}

Result<FourCC> ParseFormatCode(std::string_view text) {
    // The text is offered to FourCC::FromText first. Only when that declines is an eight-character
    // text read as hexadecimal, high digit first: 41494646 gives 0x41494646.
    if (const std::optional<FourCC> code = FourCC::FromText(text))
        return *code;
    if (text.size() == 8) {
        uint32_t value = 0;
        for (char c : text) {
            const int digit = HexValue(c);
            if (digit < 0)
                return Status(err::kParamError);
            value = value << 4 | uint32_t(digit);
        }
        return FourCC(value);
    }
    return Status(err::kParamError);
}

} // namespace vell::media
