// File-system paths from and to the UTF-8 texts the host keeps: std::filesystem reads and writes plain
// strings in the system's code page on Windows, so texts cross through its UTF-8 forms.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hostapi {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace hostapi
