/*
 * Implements the base recorder's target and state, the swappable pair of makers, and the
 * process-wide recorder slot. CreateRecorder picks a maker by system version. GetRecordingManager
 * fills the slot from it on first use and hands out an added reference afterwards. The base
 * destructor clears the slot, so a later call makes a fresh recorder.
 */
#include "recording/recorder.h"

#include "recording/system_version.h"

#include <utility>

namespace vell::recording {
namespace {

// The process's recorder. It holds no reference of its own: the reference the recorder was made with
// belongs to the first caller of GetRecordingManager, and the recorder empties the slot when it goes.
INewRecordingManager* g_recorder = nullptr;

int32_t NoRecorder(INewRecordingManager** out) {
    if (out != nullptr)
        *out = nullptr;
    return err::kComNotImplemented;
}

// Both slots start as a maker answering err::kComNotImplemented, so CreateRecorder calls either
// without a null check.
RecorderMakers g_makers{NoRecorder, NoRecorder};

} // namespace

int32_t CBaseRecorder::SetTarget(const files::AliasRecord* alias) {
    if (alias == nullptr)
        return err::kComInvalidArgument;
    target_ = *alias;
    state_ = RecorderState::kReady;
    return err::kNoError;
}

int32_t CBaseRecorder::GetTarget(files::AliasRecord* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    if (!target_)
        return MapPlatformStatus(err::kNilHandle);
    *out = *target_;
    return err::kNoError;
}

int32_t CBaseRecorder::ResolveTarget(files::FSRef& out) {
    files::AliasRecord alias;
    if (const int32_t status = GetTarget(&alias); !Succeeded(status))
        return status;
    if (Status resolved = ResolveAlias(alias, out); !resolved)
        return MapPlatformStatus(resolved.code());
    return err::kNoError;
}

CBaseRecorder::~CBaseRecorder() {
    if (g_recorder == this)
        g_recorder = nullptr;
}

RecorderMakers SetRecorderMakers(RecorderMakers makers) {
    if (makers.current == nullptr)
        makers.current = NoRecorder;
    if (makers.older == nullptr)
        makers.older = NoRecorder;
    return std::exchange(g_makers, makers);
}

int32_t CreateRecorder(INewRecordingManager** out) {
    // Any 10.5.x or later takes the current maker; for example, 10.4.11 fails at the minor
    // component and takes the older one.
    return SystemVersionAtLeast(10, 5, -1) == err::kNoError ? g_makers.current(out) : g_makers.older(out);
}

int32_t GetRecordingManager(INewRecordingManager** out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    if (g_recorder != nullptr) {
        // Each later caller gets its own reference; the slot itself owns none.
        g_recorder->AddRef();
        *out = g_recorder;
        return err::kNoError;
    }
    const int32_t status = CreateRecorder(out);
    if (Succeeded(status))
        g_recorder = *out;
    else
        *out = nullptr;
    return status;
}

bool RecorderIsRecording() {
    return g_recorder != nullptr && g_recorder->GetState() == RecorderState::kRecording;
}

} // namespace vell::recording
