// The host's version read from its executable's version resource, for a host that passes no text.
#include "core/identity/host_version.h"
#include "core/texts/safe_strings.h"
#include "core/texts/text_converters.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace vell {
namespace {

// The string tables that are asked for the file version, in order.
constexpr const wchar_t* kFileVersionQueries[] = {L"\\StringFileInfo\\000004B0\\FileVersion",
                                                  L"\\StringFileInfo\\000904E4\\FileVersion"};

// GetModuleFileNameW fills the whole buffer when the path does not fit, so the buffer doubles
// until the path fits and gives up once the size reaches 32768.
std::optional<std::wstring> ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        // A length equal to the buffer size means the path was cut, so only a shorter length
        // counts as complete.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return std::nullopt;
        path.resize(path.size() * 2);
    }
}

// Reads the file's version block and answers, as UTF-8, the FileVersion entry of the first string
// table that has a non-empty one; no block or no entry gives no value.
std::optional<std::string> FileVersionOf(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    for (const wchar_t* query : kFileVersionQueries) {
        void* value = nullptr;
        UINT units = 0;
        if (!VerQueryValueW(block.data(), query, &value, &units) || value == nullptr || units == 0)
            continue;
        const auto* text = static_cast<const wchar_t*>(value);
        // wcsnlen stops at a terminator within units, so the length never runs past the value; the
        // converter then takes that length in bytes.
        size_t length = wcsnlen(text, units);
        return UTF16ToUTF8(text, length * sizeof(wchar_t));
    }
    return std::nullopt;
}

} // namespace

void ReadHostProgramVersion(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    std::optional<std::wstring> path = ExecutablePath();
    std::optional<std::string> version = path ? FileVersionOf(*path) : std::nullopt;
    if (!version)
        return;
    if (!version->starts_with('1'))
        version->resize(std::min<size_t>(version->size(), 5));
    (void)SafeStrCopy(buffer, size, version->c_str());
}

} // namespace vell
