// A four-character code: four bytes read as one big-endian 32-bit number ('PNGf', 'snd ', 'MP3 '). Every
// type, creator, stream type, codec and format code of the system is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

class FourCC {
public:
    constexpr FourCC() = default;
    constexpr explicit FourCC(uint32_t value) : value_(value) {}
    // From a literal of exactly four characters: FourCC("PNGf").
    consteval FourCC(const char (&text)[5]) // NOLINT(google-explicit-constructor)
        : value_(Pack(text[0], text[1], text[2], text[3])) {}

    // From a text of exactly four bytes; nothing for any other length.
    static std::optional<FourCC> FromText(std::string_view text);

    constexpr uint32_t value() const { return value_; }
    constexpr bool empty() const { return value_ == 0; }
    // The four bytes as they are, in order.
    std::string Text() const;

    friend constexpr bool operator==(FourCC, FourCC) = default;
    friend constexpr auto operator<=>(FourCC, FourCC) = default;

private:
    static constexpr uint32_t Pack(char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
               uint8_t(d);
    }

    uint32_t value_ = 0;
};

} // namespace vell
