// The log file on Windows: "<temporary folder>\<name>.log", opened for appending with read sharing.
// It grows without a size limit.
#include "core/log/log.h"
#include "core/log/log_platform.h"
#include "core/texts/text_converters.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <optional>

namespace vell {
namespace {

// Compared with the path's length in UTF-16 units; longer paths give an empty result.
constexpr size_t kLongestLogPath = 259; // UTF-16 characters

bool UsableName(const std::string& name) {
    // Also refuses "\\" and ":", so the name can name neither a folder nor a drive or stream.
    return name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The temporary folder, ending in "\"; none when the system has none.
std::optional<std::u16string> TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1];
    // The result counts characters without the terminator; a value above MAX_PATH is the size
    // still needed, so it is treated as no folder.
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    // wchar_t is 16 bits on Windows, so the buffer is read as UTF-16 in place.
    std::u16string text(reinterpret_cast<const char16_t*>(folder), length);
    if (text.back() != u'\\')
        text += u'\\';
    return text;
}

} // namespace

std::string LogFilePath(const char* name) {
    std::string fileName = LogNameOrDefault(name);
    std::optional<std::u16string> folder = TemporaryFolder();
    std::optional<std::u16string> wideName = UTF8ToUTF16(fileName.data(), fileName.size());
    if (!UsableName(fileName) || !folder || !wideName)
        return {};
    std::u16string path = *folder + *wideName + u".log";
    if (path.size() > kLongestLogPath)
        return {};
    // The converter takes a byte count, hence the multiplication by sizeof(char16_t).
    return UTF16ToUTF8(path.data(), path.size() * sizeof(char16_t)).value_or(std::string());
}

UniqueFd OpenLogFile(const std::string& path) {
    std::optional<std::u16string> widePath = UTF8ToUTF16(path.data(), path.size());
    if (!widePath)
        return {};
    int fd = -1;
    // _SH_DENYWR lets other processes read the file while it is open, but not write to it.
    if (_wsopen_s(&fd, reinterpret_cast<const wchar_t*>(widePath->c_str()),
                  _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                  _S_IREAD | _S_IWRITE) != 0)
        return {};
    UniqueFd file(fd);
    struct _stat64 info;
    // Anything other than a regular file is refused; returning drops file, which closes the
    // descriptor.
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return {};
    return file;
}

std::string LogThreadText() {
    // The numeric thread id fills the "[...]" field.
    return std::to_string(GetCurrentThreadId());
}

} // namespace vell
