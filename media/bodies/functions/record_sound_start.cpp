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
        request.resolved = ResolvePathParameter(request.file, target.get()).code();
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

// The request the parameters make.
Status ReadRequest(const HostDataVect* parms, StartRequest& request) {
    request.referenceMovieWorkaround = GetOptionFlagB();
    const uint32_t count = ParameterCount(parms);
    if (count == 0)
        return Status::Ok();
    host::ConstDataVectRef parameters(parms);
    if (count >= 3 && !parameters.At(2).IsEmpty()) {
        Result<std::string> configuration = GetTextParameter(parms, 2);
        if (!configuration)
            return Status(configuration.code());
        request.configuration = std::move(*configuration);
    }
    if (count >= 2) {
        Result<bool> background = GetBooleanParameter(parms, 1);
        if (!background)
            return AfterCodeText(Status(background.code(), recording::functions::kParameter2NotBoolean));
        request.synchronous = !*background;
    }
    ReadTarget(parameters.At(0), request);
    return Status::Ok();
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
Status StartRecording(const HostDataVect* parms, HostData* result) {
    StartRequest request;
    VELL_RETURN_IF_ERROR(ReadRequest(parms, request));
    Result<StartResult> started = recording::functions::StartRecording(request);
    if (!started)
        return started.status();
    if (Status set = SetResult(result, *started); !set)
        return AfterCodeText(Status(set.code(), "Could not set result."));
    return Status::Ok();
}

} // namespace

Status Vell_RecordSoundStart(AnyResult result, const HostDataVect* parms) {
    VELL_RETURN_IF_ERROR(recording::functions::CheckNoRecordingRuns());
    Status started = StartRecording(parms, result.get());
    if (!started)
        ClearContainerResult(result.get());
    return started;
}

} // namespace vell::bodies::work
