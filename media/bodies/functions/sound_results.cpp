/*
 * Turns what the sound functions produce into host results. A written file becomes a container of
 * kind "movie" that refers to it: ResultReferencePath picks the path, the native path becomes a
 * file spec, and WriteFileReference fills the result. A report or a plain text becomes a text in
 * the current locale.
 */
#include "media/bodies/functions/sound_results.h"

#include "core/handlers/error_boundary.h"
#include "core/shared/option_flags.h"
#include "files/containers/file_reference.h"
#include "files/paths/path_parsers.h"
#include "hostapi/host.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

#include <string>

namespace vell::bodies {

Status SetResultMovieReference(HostData* result, const std::string& file) {
    // GetOptionFlagB() decides which path ResultReferencePath answers for the file, and so which
    // file the container refers to.
    Result<std::string> target = sound::ResultReferencePath(file, GetOptionFlagB());
    if (!target)
        return target.status();
    XFileSpec location;
    VELL_RETURN_IF_ERROR(files::FileSpecFromNativePath(location, target->c_str()));
    return files::WriteFileReference(result, location, "movie", 0, 0);
}

Status ReferToResultFile(HostData* result, const Result<std::string>& file, std::string_view notSet) {
    if (!file)
        return file.status();
    // StepFailed keeps the code of `referred` and adds the caller's sentence `notSet`.
    if (Status referred = SetResultMovieReference(result, *file); !referred)
        return sound::StepFailed(referred, notSet);
    return Status::Ok();
}

Result<std::string> ReportOfMovie(const media::Movie& movie,
                                  Result<std::string> (*report)(const media::Movie&)) {
    Result<std::string> text = report(movie);
    // Only the report's code is kept; AfterCodeText puts that code's text before the fixed
    // sentence in place of the report's own message.
    if (!text)
        return AfterCodeText(Status(text.code(), "Failed to get information for this file."));
    return text;
}

int16_t SetTextResult(HostData* result, std::string_view text) {
    return host::DataRef(result).SetAsText(text, host::Locale(kLocaleCurrent));
}

} // namespace vell::bodies
