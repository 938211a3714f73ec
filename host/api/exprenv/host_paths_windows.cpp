/*
 * Gives the Windows forms of the host path functions. References use the "filewin" kind, and paths
 * use "/" with a leading slash, except network paths, which already start with two. Absolute paths
 * come from the system's own full-path call, made twice: once for the size and once to fill the
 * buffer. Reading opens the file, rejects devices, pipes and folders, and then hands a ReadFile
 * callback to ReadToEnd.
 */
#include "exprenv/host_paths.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "exprenv/file_containers.h"
#include "hostapi/utf8_paths.h"

namespace hostapi::calc {

namespace {

// A HANDLE is a void pointer, so it fits unique_ptr<void>, which closes it on every exit path,
// including throws.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

} // namespace

const char* const kFileReferenceKind = "filewin";

// "C:\Users\a\b.txt" becomes "C:/Users/a/b.txt" and then "/C:/Users/a/b.txt".
// "\\server\share\b.txt" becomes "//server/share/b.txt" and is kept without an extra slash.
std::string HostPathOf(const std::filesystem::path& absolute) {
    const std::u8string text = absolute.generic_u8string();
    // Copies the UTF-8 bytes unchanged into a std::string.
    std::string generic(text.begin(), text.end());
    return generic.starts_with("//") ? generic : "/" + generic;
}

// The system's own normalisation, which knows the network forms ("\\server\share") and the devices.
std::filesystem::path AbsolutePathOf(const std::string& path) {
    const std::wstring wide = PathFromUtf8(path).wstring();
    // Called with no buffer, the function answers the size needed, terminator included. An answer
    // of 0 means the path cannot be resolved.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        throw FileError("\"" + path + "\" names no file: " +
                        std::system_category().message(static_cast<int>(GetLastError())));
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // The second call answers the length without the terminator. A length not below the given size
    // means the buffer was too small after all, so the path is refused.
    if (length == 0 || length >= size)
        throw FileError("\"" + path + "\" names no file: " +
                        std::system_category().message(static_cast<int>(GetLastError())));
    // Drops the terminator slot that the wide string was sized for.
    full.resize(length);
    return std::filesystem::path(full);
}

objects::StreamBytes ReadPlainFile(const std::string& path) {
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
    // Only disk files pass the type check. Among those, the directory attribute still rejects
    // folders, which the backup flag let open.
    if (GetFileType(raw) != FILE_TYPE_DISK || !GetFileInformationByHandle(raw, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw FileError("\"" + path + "\" is not a plain file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(raw, &size))
        throw FileError("cannot read \"" + path +
                        "\": " + std::system_category().message(static_cast<int>(GetLastError())));

    return ReadToEnd(path, static_cast<uint64_t>(size.QuadPart), [&](uint8_t* into, size_t room) {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so very large rooms are capped at MAXDWORD. A successful
        // read of 0 bytes ends ReadToEnd's loop.
        if (!ReadFile(raw, into, static_cast<DWORD>(std::min<size_t>(room, MAXDWORD)), &got, nullptr))
            throw FileError("cannot read \"" + path +
                            "\": " + std::system_category().message(static_cast<int>(GetLastError())));
        return static_cast<size_t>(got);
    });
}

} // namespace hostapi::calc
