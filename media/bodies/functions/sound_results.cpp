#include "media/bodies/functions/sound_results.h"

#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "core/shared/option_flags.h"
#include "files/containers/file_reference.h"
#include "files/paths/path_parsers.h"
#include "hostapi/host.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

#include <string>

namespace vell {

Status SetResultMovieReference(HostData* result, const std::string& file) {
    Result<std::string> target = sound::ResultReferencePath(file, GetOptionFlagB());
    if (!target)
        return target.status();
    XFileSpec location;
    VELL_RETURN_IF_ERROR(FileSpecFromPOSIXPath(location, target->c_str()));
    return WriteFileReference(result, location, "movie", 0, 0);
}

Status ReferToResultFile(HostData* result, const Result<std::string>& file, std::string_view notSet) {
    if (!file)
        return file.status();
    if (Status referred = SetResultMovieReference(result, *file); !referred)
        return sound::StepFailed(referred, notSet);
    return Status::Ok();
}

namespace {

Result<std::string> MovieReport(const HostDataVect* parms, std::string_view parameterNoun,
                                Result<std::string> (*report)(const media::Movie&), KVSError& record) {
    if (ParameterCount(parms) != 1) {
        record.AssignCode(err::kParamError).AppendMessage("This function requires exactly 1 parameter.");
        return Status(err::kParamError);
    }
    sound::MovieHolder movie;
    if (Status loaded = GetParameterAsMovie(parms, 0, movie, true); !loaded) {
        const std::string sentence = "Could not get parameter #1 as " + std::string(parameterNoun) + ".";
        record.AssignCode(loaded.code()).AppendMessage(sentence.c_str());
        return loaded;
    }
    if (movie.Empty()) {
        record.AssignCode(err::kParamError).SetMessage("The container in argument #1 seems to be empty.");
        return Status(err::kParamError);
    }
    Result<std::string> text = report(movie.movie());
    if (!text)
        record.AssignCode(text.code()).AppendMessage("Failed to get information for this file.");
    return text;
}

} // namespace

int16_t RunMovieReportBody(const char* functionName, std::string_view parameterNoun,
                           Result<std::string> (*report)(const media::Movie&), const HostDataVect* parms,
                           HostData* result) {
    KVSError& record = BeginErrorContext(functionName);
    Result<std::string> text = MovieReport(parms, parameterNoun, report, record);
    SetTextResult(result, text ? *text : std::string());
    return 0;
}

int16_t SetTextResult(HostData* result, std::string_view text) {
    return host::DataRef(result).SetAsText(text, host::Locale(kLocaleCurrent));
}

} // namespace vell
