// The small platform utilities that every path routine uses: the boot volume's name, the home folder,
// the mapping of errno values to the system's statuses, the conversions of names between encodings,
// and the basename and dirname of POSIX paths.
//
// Settings (environment variables):
//   VELLARION_BOOT_VOLUME_NAME  the name under which "/" appears as a volume; "Linux" when unset or
//                               empty. It must be a valid volume name: at most 127 bytes of UTF-8
//                               without "/" or ":".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell::files {

inline constexpr const char* kDefaultBootVolumeName = "Linux";

// The boot volume's name; none when the setting is not a valid volume name.
std::optional<std::string> GetBootVolumeName();

// The environment variable HOME; none when it is not set or empty.
std::optional<std::string> GetHomeFolderPath();

// The system's status for an errno value, matched by the errno's name (the platforms number them
// differently): 0 -> 0, ENOENT -> -43, EIO -> -36, EACCES -> -54, EFAULT -> -50, ENOTDIR -> -120,
// ENAMETOOLONG -> -1410; any other named error -> 100000 + the number the system's own platform gives
// that name (EEXIST -> 100017, ENOTEMPTY -> 100066); an errno that platform has no name for -> -36.
int32_t ErrnoToOSErr(int error);

// ErrnoToOSErr's statuses of the seven errno values every platform maps alike (0, ENOENT, EIO, EACCES,
// EFAULT, ENOTDIR, ENAMETOOLONG); none for any other.
std::optional<int32_t> SharedErrnoToOSErr(int error);

// The status of a write or copy that failed with the errno value: -34 when the disk (or the user's
// quota on it) is full, as the system's file manager answers then; else ErrnoToOSErr.
int32_t WriteErrorToOSErr(int error);

// A name given as UTF-16LE as UTF-8; none when it is not valid UTF-16.
std::optional<std::string> UTF16LEToUTF8(const void* characters, size_t byteCount);

// Conversions between UTF-8 and the system's text encoding for file names, which is UTF-8 here: the
// text is checked and copied. None (and status -50) for a text that is not valid UTF-8.
std::optional<std::string> SystemTextToUTF8(std::string_view text);
std::optional<std::string> UTF8ToSystemText(std::string_view text, int32_t& status);

// True when the bytes are valid UTF-8.
bool IsValidUTF8(std::string_view text);

// POSIX basename and dirname: a null or empty path gives "."; "." and ".." stay themselves; one
// trailing "/" is ignored; the basename is the text behind the last "/"; the dirname the text before
// it, "/" when that is empty, "." when there is no "/".
std::string PathBaseName(const char* path);
std::string PathDirName(const char* path);

// The path without its trailing "/" ("/" stays), so that it names a link itself rather than the
// folder a link points at.
std::string WithoutTrailingSeparators(std::string path);

} // namespace vell::files
