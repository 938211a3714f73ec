// Opening and looking at files by their UTF-8 paths on every platform: the POSIX calls on Linux; on
// Windows the C library's wide calls (UTF-16 paths, never the ANSI code page), every descriptor binary.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include <string_view>

// The open flags that Windows lacks. A descriptor that child processes do not inherit is the C library's
// own flag. Windows' file systems hold no FIFOs, devices or terminals that an open could block on or
// take as a controlling terminal. O_NOFOLLOW refuses a symbolic link (a reparse point) as the last
// component with ELOOP, as Linux does; OpenPath checks it, the C library never sees the flag.
#define O_CLOEXEC _O_NOINHERIT
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_NOFOLLOW 0x01000000
// A symbolic link's mode, which LinkStatPath answers for a reparse point.
#define S_IFLNK 0xA000
#define S_ISLNK(mode) (((mode)&S_IFMT) == S_IFLNK)
#endif

namespace vell {

// What joins a folder and a name in the platform's paths, and what separates them when a path is read.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
inline constexpr const char* kFolderSeparators = "\\/";
#else
inline constexpr char kFolderSeparator = '/';
inline constexpr const char* kFolderSeparators = "/";
#endif

// open(2) by a UTF-8 path, retried when interrupted: the descriptor, or -1 with errno set. On POSIX an
// open that writes or may create is OpenInFilePlace's (base/file_place.h): another user's link cannot
// steer it, and nothing but a regular file is opened.
int OpenPath(const std::string& path, int flags, int mode = 0);
// stat(2) and lstat(2) by a UTF-8 path: 0, or -1 with errno set.
int StatPath(const std::string& path, struct stat& info);
int LinkStatPath(const std::string& path, struct stat& info);
// unlink(2) by a UTF-8 path (on POSIX RemoveInFilePlace's, base/file_place.h): 0, or -1 with errno set.
int RemoveFile(const std::string& path);
// Whether the user may write the item (access(2) with W_OK; on Windows: it is not read-only).
bool MayWrite(const std::string& path);
// The path with its links, "." and ".." resolved; none (errno set) when an item on the way is missing.
std::optional<std::string> RealPath(const std::string& path);

#ifdef _WIN32
// A UTF-8 path in the system's UTF-16; none for text that is not UTF-8 (a replacement character would
// name another file).
std::optional<std::wstring> WidePath(const std::string& path);
// A UTF-16 path in UTF-8; none for text that is not UTF-16.
std::optional<std::string> Utf8Path(const std::wstring& path);

// The paths the system's file calls take at any length. A path of kClassicPathUnits or more is given in
// the extended-length form of its full path ("\\?\C:\...", "\\?\UNC\server\share\..."), which
// the system takes up to 32767 units where a plain path ends at 260 (248 for a folder to be created); a
// shorter one as it is. Every file call of the Windows forms goes through it.
inline constexpr size_t kClassicPathUnits = 248;
inline constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
std::wstring SystemPath(const std::wstring& path);
// The same of a UTF-8 path; none for text that is not UTF-8.
std::optional<std::wstring> SystemPath(const std::string& path);
#endif

} // namespace vell
