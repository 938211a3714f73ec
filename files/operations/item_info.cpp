/*
 * Turns a four-character code into text: its four characters when every byte is printable, else
 * eight lowercase hex digits produced by FourCharCodeHex.
 */
#include "files/operations/item_info.h"

#include "base/byte_order.h"

#include <cstdio>

namespace vell::files {

std::string FourCharCodeHex(FourCC code) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", code.value());
    return text;
}

std::string FourCharCodeText(FourCC code) {
    const std::string text = code.Text();
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127)
            return FourCharCodeHex(FourCC(LoadLE32(reinterpret_cast<const uint8_t*>(text.data()))));
    return text;
}

} // namespace vell::files
