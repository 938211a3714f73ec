/*
 * Converts between UTF-8 bytes and UTF-16 units for String and for DecodeUTF8 and EncodeUTF8.
 * Decoding reads one scalar value at a time with DecodeOne and splits values above the first plane
 * into surrogate pairs; encoding joins pairs back into scalar values and writes them with
 * AppendUTF8. Both directions refuse input that has no form on the other side and answer none
 * rather than substituting a character.
 */
#include "platform/corefoundation/cfstring.h"

namespace vell::platform::corefoundation {
namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one scalar value at position; none for a malformed sequence.
std::optional<char32_t> DecodeOne(std::string_view utf8, size_t& position) {
    auto lead = static_cast<unsigned char>(utf8[position]);
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        ++position;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes and lead bytes of 0xF8 and above start no sequence.
        return std::nullopt;
    }
    // The caller keeps position below the size, so this subtraction cannot wrap.
    if (utf8.size() - position < length)
        return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        auto c = static_cast<unsigned char>(utf8[position + i]);
        if (!IsContinuation(c))
            return std::nullopt;
        value = (value << 6) | (c & 0x3F);
    }
    // The minimum rejects overlong forms: C0 AF builds 0x2F, below 0x80, so it fails though its
    // bytes are well formed.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    position += length;
    return value;
}

void AppendUTF8(std::string& out, char32_t value) {
    // For U+20AC the three-byte branch writes E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace

std::optional<std::u16string> DecodeUTF8(std::string_view utf8) {
    std::u16string characters;
    // UTF-16 never needs more units than the UTF-8 input has bytes, so this reservation always
    // suffices.
    characters.reserve(utf8.size());
    for (size_t position = 0; position < utf8.size();) {
        std::optional<char32_t> value = DecodeOne(utf8, position);
        if (!value)
            return std::nullopt;
        if (*value < 0x10000) {
            characters += static_cast<char16_t>(*value);
        } else {
            // For U+1F600 the offset is 0xF600, giving the pair D83D DE00.
            char32_t offset = *value - 0x10000;
            characters += static_cast<char16_t>(0xD800 + (offset >> 10));
            characters += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    return characters;
}

std::optional<std::string> EncodeUTF8(std::u16string_view characters) {
    std::string utf8;
    utf8.reserve(characters.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        char32_t unit = characters[i];
        // A low surrogate reached here has no high one before it.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= characters.size() || characters[i + 1] < 0xDC00 || characters[i + 1] > 0xDFFF)
                return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (characters[i + 1] - 0xDC00);
            ++i;
        }
        AppendUTF8(utf8, unit);
    }
    return utf8;
}

std::shared_ptr<const String> String::CreateWithUTF8(std::string_view utf8) {
    std::optional<std::u16string> characters = DecodeUTF8(utf8);
    if (!characters)
        return nullptr;
    return std::make_shared<const String>(std::move(*characters));
}

std::shared_ptr<const String> String::CreateWithCharacters(std::u16string_view characters) {
    return std::make_shared<const String>(std::u16string(characters));
}

std::optional<std::string> String::GetUTF8() const {
    return EncodeUTF8(characters_);
}

} // namespace vell::platform::corefoundation
