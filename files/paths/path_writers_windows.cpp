// The Windows forms of the path writers' platform pieces: native paths, existence checks, relative
// references and file references.
#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "platform/windows/file_system.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace vell::files {
namespace {

// The record's Windows path in UTF-16, of any length the record holds; -35 for a record without a volume
// or on a drive letter that names no drive.
Result<std::wstring> NativeWidePath(const XFileSpec& location) {
    std::string path;
    if (Status status = FileSpecToNativePath(location, path); !status)
        return status;
    return windows::WidePathAnyLength(path);
}

bool IsDriveVolume(std::string_view volume) {
    return volume.size() == 2 && volume[1] == ':';
}

} // namespace

const char* const kReferenceKindSuffix = "win";

// One trailing separator is removed; one is appended again when the text names an existing folder.
void AdjustTrailingSeparator(std::string& text, char separator) {
    if (!text.empty() && text.back() == separator)
        text.pop_back();
    Result<std::wstring> wide = windows::WidePathAnyLength(text);
    if (wide && !wide->empty() && windows::IsFolder(*wide))
        text += separator;
}

Status FileSpecToNativePath(const XFileSpec& location, std::string& path) {
    path.clear();
    const std::string volume = location.volume.str();
    if (volume.empty())
        return err::kNoSuchVolume;
    if (IsDriveVolume(volume)) {
        const wchar_t root[] = {static_cast<wchar_t>(volume[0]), L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR)
            return err::kNoSuchVolume;
    }
    std::string windowsPath;
    (void)FileSpecToWindowsPath(location, windowsPath); // it always writes the path
    if (Result<std::wstring> wide = windows::WidePathAnyLength(windowsPath); !wide)
        return wide.status();
    path = std::move(windowsPath);
    return err::kNoError;
}

Status FileSpecFromNativePath(XFileSpec& out, const char* path) {
    if (path == nullptr) {
        out.Clear();
        return err::kParamError;
    }
    // The system takes either separator; no name holds a "/".
    std::string text = path;
    std::replace(text.begin(), text.end(), '/', '\\');
    return FileSpecFromWindowsPath(out, text.c_str());
}

Status FileSpecExists(const XFileSpec& location) {
    Result<std::wstring> wide = NativeWidePath(location);
    return wide ? windows::PathStatus(*wide) : wide.status();
}

bool FileSpecIsDirectory(const XFileSpec& location) {
    Result<std::wstring> wide = NativeWidePath(location);
    return wide && windows::IsFolder(*wide);
}

Status FileSpecCheckParent(const XFileSpec& location) {
    Result<std::wstring> wide = NativeWidePath(location);
    return wide ? windows::ParentStatus(*wide) : wide.status();
}

// Only records on the system drive are related, with no volume in the text and no local-volume test.
Status RelativeReferenceText(const XFileSpec& target, std::string& text, const char* kind,
                             const XFileSpec& base) {
    text.clear();
    if ((target.flags & base.flags & XFileSpec::kOnBootVolume) == 0)
        return err::kNoSuchVolume;
    Status status = FileSpecExists(target);
    if (status.ok()) {
        status = FileSpecExists(base);
        if (status.ok() && !FileSpecIsDirectory(base))
            status = err::kFolderNotFound;
    }
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += ':';
    }
    text += RelativeFolderText(target, base, false, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

// Windows makes no difference between local and network volumes here: every volume counts as local.
bool IsLocalVolume(const XFileSpec&) {
    return true;
}

// Windows names are kept as the user wrote them: the system finds items ignoring case.
Status NormalizeFileSpec(XFileSpec&) {
    return err::kNoError;
}

Status FileSpecToFSRef(const XFileSpec& location, FSRef& ref) {
    std::string path;
    if (Status status = FileSpecToNativePath(location, path); !status.ok())
        return status;
    return MakeFSRef(path, ref);
}

} // namespace vell::files
