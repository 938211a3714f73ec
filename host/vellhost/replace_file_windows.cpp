#include "printing.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "hostapi/utf8_paths.h"

namespace vellhost {

namespace {

// A new file of a name no one has, beside the target; its path in `temporary`.
HANDLE CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary =
            target.parent_path() / (L"." + target.filename().wstring() + L"." + std::to_wstring(random()));
        HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteWhole(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr) || done == 0)
            return false;
        written += done;
    }
    return true;
}

} // namespace

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path target = std::filesystem::absolute(hostapi::PathFromUtf8(path));
    std::filesystem::path temporary;
    HANDLE file = CreateTemporaryBeside(target, temporary);
    auto fail = [&] {
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileW(temporary.c_str());
        }
        throw std::runtime_error("cannot write " + path + ": " +
                                 std::system_category().message(static_cast<int>(error)));
    };
    if (file == INVALID_HANDLE_VALUE || !WriteWhole(file, bytes) || !FlushFileBuffers(file))
        fail();
    const bool closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed ||
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(error);
        fail();
    }
}

} // namespace vellhost
