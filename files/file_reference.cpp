/*
 * Builds the text that refers to a file and sets it as a host text result, and deletes a temporary
 * file named by a spec. The text has three lines joined by carriage returns:
 * "size:<width>,<height>", the reference from the database's folder, and the absolute reference
 * text. The whole text must fit in kMaxReferenceTextSize.
 */
#include "files/file_reference.h"

#include "core/safe_strings.h"
#include "files/file_status.h"
#include "files/path_parameters.h"
#include "files/path_writers.h"
#include "hostapi/host.h"

#include <unistd.h>

namespace vell {
namespace {

// The status of GetDatabaseFolderSpec for which RelativeLine writes the "<kind>:<name>" form and
// no relative reference.
constexpr int32_t kHostedDatabase = 1;

// The reference from the database's folder; "<kind>:<name>" when none can be written.
int32_t RelativeLine(const XFileSpec& location, const char* kind, std::string& line) {
    const std::string byName = std::string(kind) + ":" + FileSpecItemName(location);
    XFileSpec folder;
    const int32_t status = GetDatabaseFolderSpec(folder);
    if (status == kHostedDatabase) {
        line = byName;
        return 0;
    }
    if (status != 0)
        return status;
    // Only a missing volume or an empty line brings in the by-name form; any other status of
    // RelativeReferenceText still answers 0 with the line it wrote.
    const int32_t relative = RelativeReferenceText(location, line, kind, folder);
    if (relative == kFileNoSuchVolume || line.empty())
        line = byName;
    return 0;
}

} // namespace

int32_t FileReferenceText(const XFileSpec& location, const char* kind, uint16_t width, uint16_t height,
                          std::string& text) {
    std::string absolute;
    if (int32_t status = FileSpecToReferenceText(location, absolute, kind); status != 0)
        return status;
    std::string relative;
    if (int32_t status = RelativeLine(location, kind, relative); status != 0)
        return status;
    char size[32];
    // Width 640 and height 480 give "size:640,480"; the longest form, "size:65535,65535", needs 17
    // bytes of the 32.
    SafeStrPrintf(size, sizeof size, "size:%hu,%hu", width, height);
    std::string whole = std::string(size) + "\r" + relative + "\r" + absolute;
    // The limit counts all three lines; on failure `text` is left as it was.
    if (whole.size() > kMaxReferenceTextSize)
        return kFileNameTooLong;
    text = std::move(whole);
    return 0;
}

int32_t WriteFileReference(HostData* result, const XFileSpec& location, const char* kind, uint16_t width,
                           uint16_t height) {
    std::string text;
    if (int32_t status = FileReferenceText(location, kind, width, height, text); status != 0)
        return status;
    host::Locale locale(kLocaleCurrent);
    return host::DataRef(result).SetAsText(text, locale, kNativeBinary);
}

// Owns the spec, which is freed on return whatever the outcome; a null spec, an unwritable path or
// a failed unlink does nothing more.
void DeleteTempFileSpec(std::unique_ptr<XFileSpec> location) {
    if (!location)
        return;
    std::string path;
    if (FileSpecToPOSIXPath(*location, path) == 0 && !path.empty())
        ::unlink(path.c_str());
}

} // namespace vell
