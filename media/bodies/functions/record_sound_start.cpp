// Vell_RecordSoundStart ( {target {; in background {; configuration}}} ): records sound into the file a
// path names, or (no target, an empty text or 0) into the result container; synchronously until the
// mouse button, or in the background until Vell_RecordSoundStop.
#include "core/handlers/parameters.h"
#include "core/shared/option_flags.h"
#include "files/paths/path_parameters.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/recording_functions/recording_functions.h"
#include "media/recording_functions/result_containers.h"

namespace vell::bodies::work {
namespace {

using recording::functions::StartRequest;
using recording::functions::StartResult;

// What the first parameter names as the target.
void ReadTarget(host::ConstDataRef target, StartRequest& request) {
    switch (target.GetNativeType()) {
    case kNativeNumber:
        request.target = target.GetAsNumber().AsDouble() == 0 ? StartRequest::Target::kTemporary
                                                              : StartRequest::Target::kOtherNumber;
        return;
    case kNativeBinary:
        request.target = StartRequest::Target::kContainer;
        return;
    case kNativeText:
        if (target.IsEmpty()) {
            request.target = StartRequest::Target::kTemporary;
            return;
        }
        request.target = StartRequest::Target::kFile;
        request.resolved = files::ResolvePathParameter(request.file, target.get()).code();
        // "name/" (or "Disk:name:") names a folder, even where a file of that name is, or nothing.
        if (const std::string text = target.GetAsText().ToUTF8();
            !text.empty() && (text.back() == '/' || text.back() == ':'))
            request.namesFolder = true;
        return;
    default:
        request.target = StartRequest::Target::kOtherKind;
        return;
    }
}

// The parameters as the call gives them.
struct StartParameters {
    std::optional<host::ConstDataRef> target;
    std::optional<bool> background;
    std::optional<host::ConstDataRef> configuration;
};

// The request the parameters make.
StartRequest ReadRequest(const StartParameters& given) {
    StartRequest request;
    request.referenceMovieWorkaround = GetOptionFlagB();
    if (given.configuration && !given.configuration->IsEmpty())
        request.configuration = given.configuration->GetAsText().ToUTF8();
    if (given.background)
        request.synchronous = !*given.background;
    if (given.target)
        ReadTarget(*given.target, request);
    return request;
}

Status SetResult(HostData* result, const StartResult& started) {
    switch (started.kind) {
    case StartResult::Kind::kUntouched:
        return Status::Ok();
    case StartResult::Kind::kCleared:
        ClearContainerResult(result);
        return Status::Ok();
    case StartResult::Kind::kMovieReference:
        return recording::functions::SetResultMovieReference(result, started.referencePath);
    case StartResult::Kind::kSoundStream:
        return recording::functions::SetResultSoundContainer(result, started.sound);
    }
    return Status::Ok();
}

// A failure leaves the result empty, but for a recording that already runs.
Status StartRecording(const StartParameters& given, HostData* result) {
    Result<StartResult> started = recording::functions::StartRecording(ReadRequest(given));
    if (!started)
        return started.status();
    if (Status set = SetResult(result, *started); !set)
        return AfterCodeText(Status(set.code(), "Could not set result."));
    return Status::Ok();
}

} // namespace

Status Vell_RecordSoundStart(AnyResult result, std::optional<host::ConstDataRef> target,
                             std::optional<bool> background,
                             std::optional<host::ConstDataRef> configuration) {
    VELL_RETURN_IF_ERROR(recording::functions::CheckNoRecordingRuns());
    Status started = StartRecording({target, background, configuration}, result.get());
    if (!started)
        ClearContainerResult(result.get());
    return started;
}

} // namespace vell::bodies::work
