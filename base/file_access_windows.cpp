/*
 * Windows versions of the path-based file calls. Each UTF-8 path is turned into UTF-16 by
 * WidePath, then by SystemPath into the extended-length form when it is long, before any wide C
 * library or system call sees it. Reparse points stand in for symbolic links: OpenPath refuses
 * them under O_NOFOLLOW, and LinkStatPath reports them with a link's mode. The stat of an
 * extended-length path is built from the system's attributes. RealPath asks the system for an open
 * item's final path and strips the long-path prefix from the answer.
 */
#include "base/file_access.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace vell {
namespace {

// st_size must be 64 bits, or files past 2 GiB would report a wrong size.
static_assert(sizeof(((struct stat*)nullptr)->st_size) == 8,
              "files over 2 GiB need the 64-bit stat (_FILE_OFFSET_BITS=64)");

bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A path whose attributes cannot be read counts as no reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The path as the file calls take it, or none with errno set for a path that is not UTF-8.
std::optional<std::wstring> WideOrFail(const std::string& path) {
    std::optional<std::wstring> wide = SystemPath(path);
    // EILSEQ marks text that is not UTF-8, so callers read errno as they do for every other
    // failure.
    if (!wide)
        errno = EILSEQ;
    return wide;
}

// Seconds since 1970 of a file time (100 ns since 1601).
int64_t UnixTime(const FILETIME& time) {
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    // The division gives whole seconds since 1601, and the constant removes the seconds between
    // 1601 and 1970; ticks below a second are dropped.
    return static_cast<int64_t>(ticks / 10000000) - 11644473600;
}

// stat of an extended-length path, which the C library's stat does not take: type, permission bits,
// size and times from the system's attributes.
int ExtendedStat(const wchar_t* path, struct stat& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        // Only a missing file or folder becomes ENOENT; every other failure reports EACCES.
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    info = {};
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Folders also get the execute bit; the read bit is always set, and the write bit only when
    // the item is not read-only.
    info.st_mode = static_cast<unsigned short>((folder ? _S_IFDIR | _S_IEXEC : _S_IFREG) | _S_IREAD |
                                               (readOnly ? 0 : _S_IWRITE));
    info.st_nlink = 1;
    info.st_size = static_cast<decltype(info.st_size)>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
    info.st_atime = static_cast<decltype(info.st_atime)>(UnixTime(data.ftLastAccessTime));
    info.st_mtime = static_cast<decltype(info.st_mtime)>(UnixTime(data.ftLastWriteTime));
    info.st_ctime = static_cast<decltype(info.st_ctime)>(UnixTime(data.ftCreationTime));
    return 0;
}

// The C library's wide stat of the structure that stat names with 64-bit sizes: _stat64 on x86-64,
// _stati64 (32-bit times) on i686.
int WideStat(const wchar_t* path, struct stat& info) {
    // Paths in the "\\?\" form take the attribute route; all other paths use the C library's stat.
    if (std::wstring_view(path).starts_with(kExtendedPrefix))
        return ExtendedStat(path, info);
    if constexpr (std::is_same_v<struct stat, struct _stat64>)
        return _wstat64(path, reinterpret_cast<struct _stat64*>(&info));
    else
        return _wstati64(path, reinterpret_cast<struct _stati64*>(&info));
}

// Which other openers may share a handle: all, as the C library's own opens allow.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

std::optional<std::wstring> WidePath(const std::string& path) {
    if (path.empty())
        return std::wstring();
    const int size = static_cast<int>(path.size());
    // With an explicit length the converter counts no terminator and fails on bytes that are not
    // UTF-8. A NUL inside the path is also refused, since the wide string handed on would end
    // there.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (units <= 0 || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), units);
    return wide;
}

std::wstring SystemPath(const std::wstring& path) {
    // Short paths, paths already in the extended form, and device paths starting with "\\.\" pass
    // through unchanged.
    if (path.size() < kClassicPathUnits || path.starts_with(kExtendedPrefix) || path.starts_with(L"\\\\.\\"))
        return path;
    // The extended form is taken as it stands: separators, "." and ".." are resolved first.
    std::wstring full(path.size() + MAX_PATH, L'\0');
    DWORD units = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, the call returns the size it needs, terminator included, so
    // one resize and retry fits it; on success it returns the length without the terminator.
    if (units >= full.size()) {
        full.resize(units);
        units = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // If no full path can be had, the path is returned as it was.
    if (units == 0 || units >= full.size())
        return path;
    full.resize(units);
    // A network path "\\server\share\x" becomes "\\?\UNC\server\share\x"; a drive path "C:\x"
    // becomes "\\?\C:\x".
    if (full.starts_with(L"\\\\"))
        return std::wstring(kExtendedPrefix) + L"UNC\\" + full.substr(2);
    return std::wstring(kExtendedPrefix) + full;
}

std::optional<std::wstring> SystemPath(const std::string& path) {
    std::optional<std::wstring> wide = WidePath(path);
    if (wide)
        *wide = SystemPath(*wide);
    return wide;
}

std::optional<std::string> Utf8Path(const std::wstring& path) {
    if (path.empty())
        return std::string();
    const int size = static_cast<int>(path.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), size, nullptr, 0, nullptr, nullptr);
    // UTF-16 that cannot be converted, such as a lone surrogate, makes the call fail, giving none.
    if (bytes <= 0)
        return std::nullopt;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.data(), size, utf8.data(), bytes, nullptr,
                        nullptr);
    return utf8;
}

int OpenPath(const std::string& path, int flags, int mode) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    if (!wide)
        return -1;
    if ((flags & O_NOFOLLOW) != 0 && IsReparsePoint(*wide)) {
        errno = ELOOP;
        return -1;
    }
    // Every descriptor is opened binary, and only the read and write bits of the mode are passed
    // on.
    return _wopen(wide->c_str(), (flags & ~O_NOFOLLOW) | _O_BINARY, mode & (_S_IREAD | _S_IWRITE));
}

int StatPath(const std::string& path, struct stat& info) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    return wide ? WideStat(wide->c_str(), info) : -1;
}

int LinkStatPath(const std::string& path, struct stat& info) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    if (!wide)
        return -1;
    if (!IsReparsePoint(*wide))
        return WideStat(wide->c_str(), info);
    // A reparse point is answered without following it: only a link's mode with the read and write
    // bits, with size and times left zero.
    info = {};
    info.st_mode = S_IFLNK | _S_IREAD | _S_IWRITE;
    return 0;
}

int RemoveFile(const std::string& path) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    return wide ? _wunlink(wide->c_str()) : -1;
}

bool MayWrite(const std::string& path) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    return wide && _waccess(wide->c_str(), 2) == 0;
}

std::optional<std::string> RealPath(const std::string& path) {
    const std::optional<std::wstring> wide = WideOrFail(path);
    if (!wide)
        return std::nullopt;
    // The final path of the item itself, a folder included (backup semantics), every link followed.
    const HANDLE item =
        CreateFileW(wide->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (item == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return std::nullopt;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD units = GetFinalPathNameByHandleW(item, final.data(), static_cast<DWORD>(final.size()), 0);
    // This uses the same resize and retry as SystemPath: a buffer that is too small returns the
    // size needed.
    if (units >= final.size()) {
        final.resize(units);
        units = GetFinalPathNameByHandleW(item, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    // The handle is closed before the checks, so every return below leaves it closed.
    CloseHandle(item);
    if (units == 0 || units >= final.size()) {
        errno = ENOENT;
        return std::nullopt;
    }
    final.resize(units);
    // The system's answer carries the prefix of its long-path form: "\\?\C:\..." or "\\?\UNC\server\...".
    if (final.starts_with(L"\\\\?\\UNC\\"))
        final = L"\\\\" + final.substr(8);
    else if (final.starts_with(L"\\\\?\\"))
        final = final.substr(4);
    std::optional<std::string> utf8 = Utf8Path(final);
    if (!utf8)
        errno = EILSEQ;
    return utf8;
}

} // namespace vell
