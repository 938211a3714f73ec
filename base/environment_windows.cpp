#include "base/environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace vell {
namespace {

std::wstring Wide(const char* utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), units);
    wide.pop_back();
    return wide;
}

std::string Utf8(const wchar_t* wide) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

} // namespace

// The C library's wide environment, which its narrow getenv also reads and which it passes on to the
// system's. An empty value removes the variable there.
std::optional<std::string> GetEnv(const char* name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return Utf8(value);
}

bool SetEnv(const char* name, const char* value) {
    const std::wstring wideName = Wide(name);
    if (wideName.empty() || wideName.find(L'=') != std::wstring::npos)
        return false;
    const std::wstring assignment = wideName + L"=" + (value != nullptr ? Wide(value) : std::wstring());
    return _wputenv(assignment.c_str()) == 0;
}

} // namespace vell
