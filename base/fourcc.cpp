/*
 * Converts a four-character code to and from its four bytes, the first byte held in the highest
 * eight bits.
 */
#include "base/fourcc.h"

namespace vell {

std::optional<FourCC> FourCC::FromText(std::string_view text) {
    if (text.size() != 4)
        return std::nullopt;
    return FourCC(Pack(text[0], text[1], text[2], text[3]));
}

std::string FourCC::Text() const {
    return {char(value_ >> 24), char(value_ >> 16), char(value_ >> 8), char(value_)};
}

} // namespace vell
