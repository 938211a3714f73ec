/*
 * Builds the reference text that stores an item by reference: a size line, a line relative to the
 * database's folder, and an absolute line, joined by carriage returns. The text is then set on a
 * host result, converted with the current locale. The file also removes temporary files named by a
 * record.
 */
#include "files/containers/file_reference.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "core/texts/safe_strings.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"

namespace vell::files {
namespace {

// The reference from the database's folder; "<kind>:<name>" when none can be written.
Status RelativeLine(const XFileSpec& location, const char* kind, std::string& line) {
    // The fallback is built first, so every path out of this function leaves a usable line.
    const std::string byName = std::string(kind) + ":" + FileSpecItemName(location);
    std::optional<XFileSpec> folder;
    VELL_RETURN_IF_ERROR(GetDatabaseFolderSpec(folder));
    if (!folder) { // a hosted database has none
        line = byName;
        return Status::Ok();
    }
    const Status relative = RelativeReferenceText(location, line, kind, *folder);
    // Only a missing volume or an empty result falls back to the name. Any other status from
    // RelativeReferenceText is not passed on.
    if (relative.code() == err::kNoSuchVolume || line.empty())
        line = byName;
    return Status::Ok();
}

} // namespace

Status FileReferenceText(const XFileSpec& location, const char* kind, uint16_t width, uint16_t height,
                         std::string& text) {
    std::string absolute;
    if (Status status = FileSpecToReferenceText(location, absolute, kind); !status.ok())
        return status;
    std::string relative;
    if (Status status = RelativeLine(location, kind, relative); !status.ok())
        return status;
    // Two 16-bit values of at most 65535 give at most "size:65535,65535", 16 characters, so the
    // print always fits.
    char size[32];
    (void)SafeStrPrintf(size, sizeof size, "size:%hu,%hu", width, height);
    std::string whole = std::string(size) + "\r" + relative + "\r" + absolute;
    // The text is assigned only after this check, so a text that is too long leaves it unchanged.
    if (whole.size() > kMaxReferenceTextSize)
        return err::kNameTooLong;
    text = std::move(whole);
    return 0;
}

Status WriteFileReference(HostData* result, const XFileSpec& location, const char* kind, uint16_t width,
                          uint16_t height) {
    std::string text;
    if (Status status = FileReferenceText(location, kind, width, height, text); !status.ok())
        return status;
    host::Locale locale(kLocaleCurrent);
    return host::DataRef(result).SetAsText(text, locale, kNativeBinary);
}

void DeleteTempFileSpec(std::unique_ptr<XFileSpec> location) {
    // With no record or no writable path nothing is removed, and the record is still released when
    // the pointer leaves scope.
    if (!location)
        return;
    std::string path;
    if (!FileSpecToNativePath(*location, path).ok() || path.empty())
        return;
    // A folder is never removed (RemoveFile refuses one), nor what a link names.
    RemoveFile(path);
}

} // namespace vell::files
