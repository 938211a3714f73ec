// The parts of the download that every platform shares: the character set of a Content-Type value, the
// agent's form of the download, the limits of the time-limit setting and the download within them.
#include "files/http/http_download.h"

#include "base/environment.h"
#include "core/texts/charsets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace vell::files {

int32_t TextEncodingOfContentType(const char* contentType) {
    if (contentType == nullptr)
        return 0;
    char upper[128] = {};
    for (size_t i = 0; i + 1 < sizeof upper && contentType[i] != '\0'; ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(contentType[i])));
    const char* found = std::strstr(upper, "CHARSET=");
    if (found == nullptr)
        return 0;
    std::string name(found + std::strlen("CHARSET="));
    // The name ends at the parameter's end; quotes around it are not part of it.
    name.erase(
        std::find_if(name.begin(), name.end(), [](char c) { return c == ';' || c == ' ' || c == '\t'; }),
        name.end());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return CharsetToTextEncoding(name.c_str());
}

Status DownloadURLToHandle(std::unique_ptr<ByteBuffer>& handle, const char* address,
                           int32_t* contentEncoding) {
    auto block = std::make_unique<ByteBuffer>();
    int32_t encoding = 0;
    if (Status status = DownloadURL(*block, address, encoding); !status.ok())
        return status;
    if (contentEncoding != nullptr)
        *contentEncoding = encoding;
    handle = std::move(block);
    return 0;
}

DownloadLimits ConfiguredDownloadLimits() {
    DownloadLimits limits;
    if (const std::optional<std::string> setting = GetEnv(kDownloadTimeLimitSetting)) {
        const std::string& text = *setting;
        long seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error == std::errc() && end == text.data() + text.size() && seconds >= 1 &&
            seconds <= kMaxDownloadTimeLimitSeconds)
            limits.totalTimeoutSeconds = seconds;
    }
    return limits;
}

Status DownloadURL(ByteBuffer& buffer, const char* address, int32_t& textEncoding) {
    return DownloadURL(buffer, address, textEncoding, ConfiguredDownloadLimits());
}

} // namespace vell::files
