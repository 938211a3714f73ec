// Bytes as lower-case hexadecimal text, two digits a byte: how the layout check programs of this folder
// (shared_page_fields, link_message_fields) print raw fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vell::agent {

inline std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

} // namespace vell::agent
