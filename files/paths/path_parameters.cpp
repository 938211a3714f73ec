/*
 * Turns host parameters into file-location records. ResolvePathParameter picks the text to resolve
 * (the line holding the reference mark, else the first line). It then takes one of three routes:
 * an absolute reference line, a folder code starting with a single dot, or a path in the
 * database's style relative to the default folder from the shared globals. GetFileSpecParameter
 * tries that route first for texts and falls back to an absolute reference. Containers stored by
 * reference go through FileSpecFromReferenceLines against the database's folder. The open panels
 * take their answer from the responder.
 */
#include "files/paths/path_parameters.h"

#include "base/error_codes.h"
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "core/mouse/mouse_position.h"
#include "core/shared/globals.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"
#include "platform/appkit/responder.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vell::files {
namespace {

// Only the fallback absolute parse in GetFileSpecParameter checks this; a longer text gives
// kNameTooLong.
constexpr size_t kMaxParameterPathBytes = 1023;
// Limits for a reference container's whole text and for each of its lines; texts over the limit
// are refused, not cut.
constexpr size_t kMaxReferenceTextBytes = 511;
constexpr size_t kMaxReferenceLineBytes = 1023;

// The default folder of relative paths; an empty record while there is no globals record.
XFileSpec DefaultFolder() {
    // SharedGlobals may answer null; an empty record then serves as the base.
    VELLARIONGLOBALS* globals = SharedGlobals();
    return globals != nullptr ? globals->defaultFolder : XFileSpec();
}

// Both separators count on every platform, so "Data/Pictures/" and "Data\Pictures\" both report
// true.
bool EndsWithSeparator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The line of the text that holds the first reference mark, up to the carriage return behind it.
std::string ReferenceLine(const std::string& text, size_t markAt) {
    // The mark sits inside the line, behind its kind prefix, so the start is searched backwards.
    // For "size:10,20\rimagemac:/Data/a.jpg" the CR at 10 gives start 11, and with no end break
    // the line is "imagemac:/Data/a.jpg".
    size_t end = text.find_first_of("\r\n", markAt);
    size_t start = text.find_last_of("\r\n", markAt);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The mark of an absolute reference line: the platform's kind suffix and the root ("mac:/", "win:/").
std::string ReferenceMark() {
    // The mark is what follows a kind prefix, as in "filemac:/" or "imagemac:/".
    return std::string(kReferenceKindSuffix) + ":/";
}

// The part of a parameter's text that is resolved: the reference line that holds the reference mark,
// else the text up to its first carriage return.
std::string TextToResolve(const std::string& text) {
    // The mark is searched across the whole text, so an absolute line after other lines (such as
    // "size:10,20") wins over the first line; only the first mark counts.
    if (size_t markAt = text.find(ReferenceMark()); markAt != std::string::npos)
        return ReferenceLine(text, markAt);
    // Without a mark, "/Data/a.jpg\rsecond line" is resolved as "/Data/a.jpg".
    std::string cut = text;
    CutAtCR(cut);
    return cut;
}

// Checked on the already chosen text, so a mark only on a later line of a plain text is never seen
// here.
bool IsReferenceLine(const std::string& text) {
    return text.find(ReferenceMark()) != std::string::npos;
}

// The lines of a reference text, ending at CR, LF or CR LF; empty lines are left out.
std::vector<std::string> ReferenceLines(const std::string& text) {
    // CR LF is one break because the LF after a CR is skipped. LF CR counts as two breaks, and the
    // empty line between them is dropped. "\r\n\r" gives no lines.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

} // namespace

// out is cleared first, so an empty text or a failure on every line leaves it empty.
Status FileSpecFromReferenceLines(const std::string& text, const XFileSpec* base, XFileSpec& out) {
    out.Clear();
    // The whole text is measured before it is split: a valid first line followed by 500 bytes is
    // still refused.
    if (text.size() > kMaxReferenceTextBytes)
        return err::kNameTooLong;
    // Stands as the base when none is given; relative lines then fail (kFolderNotFound in the
    // tests).
    const XFileSpec none;
    std::vector<std::string> lines = ReferenceLines(text);
    if (lines.empty())
        return Status::Ok();
    Status status;
    for (const std::string& line : lines) {
        // A long line is skipped rather than ending the loop, so a later line can still succeed;
        // if no line does, the status of the last line tried is answered.
        if (line.size() > kMaxReferenceLineBytes) {
            status = err::kNameTooLong;
            continue;
        }
        XFileSpec candidate;
        // Each line gets a fresh candidate, so a failed parse never leaves a partial record in
        // out.
        status = FileSpecFromText(candidate, line.c_str(), base != nullptr ? *base : none);
        if (status.ok()) {
            out = candidate;
            return err::kNoError;
        }
    }
    return status;
}

Status ResolveFMStylePath(XFileSpec& out, const char* text, const XFileSpec& base) {
    // A null text takes the relative branch.
    if (text != nullptr && text[0] == '/')
        return FileSpecFromAbsoluteFMPath(out, text, false);
    return FileSpecFromFMPath(out, text, &base, false);
}

Status ResolvePathParameter(XFileSpec& out, const HostData* parameter, bool* endsWithSeparator) {
    host::ConstDataRef data(parameter);
    // Only a non-text parameter that holds binary streams is refused. A binary parameter without
    // streams, a container stored by reference, goes on and is read as text.
    if (data.GetNativeType() != kNativeText && data.GetBinaryData().GetCount() > 0)
        return err::kContainerHasData;
    const std::string used = TextToResolve(DataToCString(parameter));
    Status status;
    if (IsReferenceLine(used)) {
        status = FileSpecFromAbsoluteFMPath(out, used.c_str(), true);
    } else if (used.size() >= 1 && used[0] == '.' && (used.size() < 2 || used[1] != '.')) {
        XFileSpec folder;
        status = ResolveFolderCode(used, folder);
        if (status.ok()) {
            // ".D/x.txt" resolves "x.txt" inside the Desktop. ".Dx" has no "/" in third place, so
            // it names the Desktop itself and the rest is ignored.
            if (used.size() >= 3 && used[2] == '/')
                status = ResolveFMStylePath(out, used.c_str() + 3, folder);
            else
                out = folder;
        }
    } else {
        status = ResolveFMStylePath(out, used.c_str(), DefaultFolder());
    }
    // The flag is only ever set, never cleared, so callers must start it at false. It is set even
    // when resolving fails.
    if (endsWithSeparator != nullptr && EndsWithSeparator(used))
        *endsWithSeparator = true;
    return status;
}

bool IsEmptyPathParameter(const HostData* parameter) {
    host::ConstDataRef data(parameter);
    // Mirrors ResolvePathParameter's container check, so a container with data never counts as an
    // empty path.
    if (data.GetNativeType() != kNativeText && data.GetBinaryData().GetCount() > 0)
        return false; // a container with data
    // "\rabc" counts as empty because its first line is empty.
    return TextToResolve(DataToCString(parameter)).empty();
}

Status GetDatabaseFileSpec(std::optional<XFileSpec>& out) {
    out.reset();
    std::optional<std::string> path = GetFilePath();
    // A missing or empty path is answered as kMemoryFull.
    if (!path || path->empty())
        return err::kMemoryFull;
    // A path starting "fmnet" is a hosted database: success with out left empty.
    if (path->compare(0, 5, "fmnet") == 0)
        return Status::Ok();
    // out is made before parsing so a failing status, such as a missing file, still leaves the
    // record that GetDatabaseFolderSpec needs.
    out.emplace();
    return FileSpecFromAbsoluteFMPath(*out, path->c_str(), true);
}

Status GetDatabaseFolderSpec(std::optional<XFileSpec>& out) {
    const Status status = GetDatabaseFileSpec(out);
    // A missing file is tolerated because its record still names the folder; any other failure is
    // passed up.
    if (!status.ok() && status.code() != err::kFileNotFound)
        return status;
    // A hosted database leaves out empty and still succeeds.
    if (out)
        FileSpecToParent(*out);
    return Status::Ok();
}

Status GetFileSpecParameter(const HostDataVect* parms, uint32_t index, XFileSpec& out) {
    if (index >= ParameterCount(parms))
        return err::kParamError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    int32_t type = data.GetNativeType();
    if (type == kNativeText) {
        XFileSpec resolved;
        // A text is taken by the parameter route only when it resolves and can also be written as
        // a "movie" reference text. Otherwise, as for "movie:/Data/a.jpg" whose kind prefix that
        // route refuses, it falls to the absolute parse below.
        if (ResolvePathParameter(resolved, data.get()).ok()) {
            std::string ignored;
            if (FileSpecToReferenceText(resolved, ignored, "movie").ok()) {
                out = resolved;
                return err::kNoError;
            }
        }
        std::string text = DataToCString(data.get());
        if (text.size() > kMaxParameterPathBytes)
            return err::kNameTooLong;
        return FileSpecFromAbsoluteFMPath(out, text.c_str(), true);
    }
    // Numbers and other non-text, non-binary types, and empty binaries, are refused.
    if (type != kNativeBinary || data.IsEmpty())
        return err::kParamError;
    if (data.GetBinaryData().GetCount() > 0)
        return err::kContainerHasData;
    // Relative lines are resolved against the database's folder; a hosted database has none.
    std::optional<XFileSpec> base;
    VELL_RETURN_IF_ERROR(GetDatabaseFolderSpec(base));
    return FileSpecFromReferenceLines(DataToCString(data.get()), base ? &*base : nullptr, out);
}

Status RunOpenPanel(std::string& path, const XFileSpec*, const char16_t*, const char16_t*, bool filesOnly) {
    // The panel opens nowhere in particular and shows nothing: the responder answers it.
    std::optional<std::string> chosen =
        filesOnly ? platform::appkit::ChooseFile() : platform::appkit::ChooseFolder();
    // An absent choice is a cancel (kUserCanceled).
    if (!chosen)
        return err::kUserCanceled;
    path = *chosen;
    return err::kNoError;
}

Status ChooseFolderPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                         const char16_t* prompt) {
    return RunOpenPanel(path, start, message, prompt, false);
}

Status ChooseFilePanel(std::string& path, const XFileSpec* start, const char16_t* message,
                       const char16_t* prompt) {
    return RunOpenPanel(path, start, message, prompt, true);
}

Status ChooseItemToFileSpec(XFileSpec& out, const XFileSpec* start, const char16_t* message,
                            const char16_t* prompt) {
    std::optional<XFileSpec> folder;
    // The copy keeps the caller's record unchanged while the panel is pointed at the start item's
    // parent folder.
    if (start != nullptr) {
        folder.emplace(*start);
        FileSpecToParent(*folder);
    }
    std::string path;
    if (Status status = ChooseFilePanel(path, folder ? &*folder : nullptr, message, prompt); !status.ok())
        return status;
    return FileSpecFromPOSIXPath(out, path.c_str());
}

size_t UTF16Length(const char16_t* text) {
    // Counts UTF-16 units up to the terminating zero through char_traits.
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

} // namespace vell::files
