#include "exprenv/host_paths.h"

#include <windows.h>

#include <memory>
#include <system_error>

#include "exprenv/file_containers.h"
#include "hostapi/utf8_paths.h"

namespace hostapi::calc {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

const char* const kFileReferenceKind = "filewin";

std::string HostPathOf(const std::filesystem::path& absolute) {
    const std::u8string text = absolute.generic_u8string();
    std::string generic(text.begin(), text.end());
    return generic.starts_with("//") ? generic : "/" + generic;
}

// The system's own normalisation, which knows the network forms ("\\server\share") and the devices.
std::filesystem::path AbsolutePathOf(const std::string& path) {
    const std::wstring wide = PathFromUtf8(path).wstring();
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        throw FileError("\"" + path + "\" names no file: " +
                        std::system_category().message(static_cast<int>(GetLastError())));
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        throw FileError("\"" + path + "\" names no file: " +
                        std::system_category().message(static_cast<int>(GetLastError())));
    full.resize(length);
    return std::filesystem::path(full);
}

std::vector<uint8_t> ReadPlainFile(const std::string& path) {
    // Backup semantics let a folder open, so that it is refused as a folder below.
    HANDLE raw =
        CreateFileW(PathFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        throw FileError("cannot open \"" + path +
                        "\": " + std::system_category().message(static_cast<int>(GetLastError())));
    UniqueHandle file(raw);
    // Devices (NUL, CON, COM1), pipes and folders are not plain files.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(raw) != FILE_TYPE_DISK || !GetFileInformationByHandle(raw, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileError("\"" + path + "\" is not a plain file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(raw, &size))
        throw FileError("cannot read \"" + path +
                        "\": " + std::system_category().message(static_cast<int>(GetLastError())));
    if (static_cast<uint64_t>(size.QuadPart) > kMaxEmbeddedFileSize)
        throw FileError("\"" + path + "\" is larger than 1 GiB");

    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(size.QuadPart));
    // Read to the end rather than trusting the size: the file may grow meanwhile, within the limit.
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(raw, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            throw FileError("cannot read \"" + path +
                            "\": " + std::system_category().message(static_cast<int>(GetLastError())));
        if (got == 0)
            break;
        if (bytes.size() + got > kMaxEmbeddedFileSize)
            throw FileError("\"" + path + "\" is larger than 1 GiB");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

} // namespace hostapi::calc
