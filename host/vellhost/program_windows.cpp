#include "program.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "hostapi/utf8_paths.h"

namespace vellhost {

// The narrow arguments are in the system's code page and lose what it cannot hold: the wide command
// line is read instead.
std::vector<std::string> ProgramArguments(int, char**) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    int count = 0;
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                       &LocalFree);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(hostapi::Utf8FromPath(std::filesystem::path(wide.get()[i])));
    return arguments;
}

std::filesystem::path ProgramFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

// The agent's bodies run modal waits of their own (a synchronous recording's, a playback's), so the
// user's input is shared with it as on Linux: a new file in this user's temporary folder, which the
// system names uniquely (the prefix's first three letters begin the name).
std::filesystem::path MakeSharedFile(const std::string& prefix) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    const std::wstring start(
        prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(prefix.size(), 3)));
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(folder, start.c_str(), 0, name) == 0) // made anew, empty
        return {};
    return std::filesystem::path(name);
}

} // namespace vellhost
