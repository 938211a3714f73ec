/*
 * Turns names between encodings (the system encoding is UTF-8, so those conversions only validate
 * and copy), holds the errno-to-status entries that every platform shares, and splits and trims
 * POSIX paths. The platform files build ErrnoToOSErr on SharedErrnoToOSErr.
 */
#include "files/paths/path_utilities.h"

#include "base/error_codes.h"
#include "core/texts/posix_paths.h"
#include "core/texts/text_converters.h"
#include "platform/corefoundation/cfstring.h"

#include <cerrno>

namespace vell::files {

std::optional<std::string> UTF16LEToUTF8(const void* characters, size_t byteCount) {
    // The build fails on any big-endian target; the bytes reach UTF16ToUTF8 unchanged, so this
    // little-endian entry point exists only where that order is the host's.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return UTF16ToUTF8(characters, byteCount);
}

bool IsValidUTF8(std::string_view text) {
    return platform::corefoundation::DecodeUTF8(text).has_value();
}

std::optional<std::string> SystemTextToUTF8(std::string_view text) {
    if (!IsValidUTF8(text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> UTF8ToSystemText(std::string_view text, int32_t& status) {
    if (!IsValidUTF8(text)) {
        status = err::kParamError;
        return std::nullopt;
    }
    status = err::kNoError;
    return std::string(text);
}

std::optional<int32_t> SharedErrnoToOSErr(int error) {
    static constexpr struct {
        int error;
        int32_t status;
    } kShared[] = {{0, err::kNoError},
                   {ENOENT, err::kFileNotFound},
                   {EIO, err::kIOError},
                   {EACCES, err::kPermissionError},
                   {EFAULT, err::kParamError},
                   {ENOTDIR, err::kFolderNotFound},
                   {ENAMETOOLONG, err::kNameTooLong}};
    // A linear scan of the seven shared entries. Because 0 has an entry, a zero errno answers
    // kNoError rather than none.
    for (const auto& entry : kShared)
        if (entry.error == error)
            return entry.status;
    return std::nullopt;
}

std::string PathBaseName(const char* path) {
    return PathLastComponent(path);
}

std::string PathDirName(const char* path) {
    return PathParent(path);
}

std::string WithoutTrailingSeparators(std::string path) {
    // A lone "/" is kept so the root stays the root: "/a//" becomes "/a", and "///" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace vell::files
