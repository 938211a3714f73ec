// The recorder contract, the base of both recorders, and the process's one recorder. A recorder records
// sound from an input device into the file its target alias names; the recording functions obtain it
// through GetRecordingManager and drive it from the thread that runs the media function bodies.
#pragma once

#include "files/paths/fs_ref.h"
#include "recording/unknown.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace vell::recording {

enum class RecorderState : int32_t {
    kNew = 0,       // created, no target yet
    kReady = 1,     // a target is set
    kRecording = 2, //
    kPaused = 3,    //
    kStopped = 4,   // the recording has ended normally
    kFailed = 100,
};

class INewRecordingManager : public IUnknown {
public:
    static constexpr InterfaceID kIID = InterfaceID::Parse("B36BCD4B-853E-49E0-B303-9D1BB52CB5AB");

    // Keeps a copy of the alias as the file to record into and makes the recorder ready.
    virtual int32_t SetTarget(const files::AliasRecord* alias) = 0;
    // *out := a copy of the target.
    virtual int32_t GetTarget(files::AliasRecord* out) = 0;
    // Starts recording into the target; a synchronous recording returns when it has ended.
    virtual int32_t Record(bool synchronous) = 0;
    virtual int32_t Stop() = 0;
    // Pauses a recording, or resumes a paused one.
    virtual int32_t PauseResume() = 0;
    virtual RecorderState GetState() = 0;
    // The recording configuration text, in the form the recorder reads and writes.
    virtual int32_t SetConfiguration(const char* text) = 0;
    virtual int32_t GetConfiguration(std::string* out) = 0;
    // Lets the user edit the configuration (the given text, or the recorder's own without one) and
    // answers the text of the edited one.
    virtual int32_t ShowSettingsDialog(const char* current, std::string* out) = 0;
};

// What both recorders share: the reference count, the target and the state. A recorder is made with
// state kNew and a count of 1, then Init runs.
class CBaseRecorder : public RefCounted<INewRecordingManager> {
public:
    // A null alias answers err::kComInvalidArgument and changes nothing; otherwise the copy replaces the
    // previous target and the state becomes kReady, whatever it was.
    int32_t SetTarget(const files::AliasRecord* alias) override;
    // A null `out` answers err::kComInvalidArgument; without a target, the mapped err::kNilHandle.
    int32_t GetTarget(files::AliasRecord* out) override;
    RecorderState GetState() override { return state_.load(); }

    virtual int32_t Init() { return err::kNoError; }
    void SetState(RecorderState state) { state_.store(state); }

protected:
    // The target, resolved to the file to record into; the answer is GetTarget's failure, or the mapped
    // error of a target that does not resolve.
    int32_t ResolveTarget(files::FSRef& out);
    // Empties the process's recorder slot when it holds this recorder, so that the next
    // GetRecordingManager makes a new one.
    ~CBaseRecorder() override;

private:
    std::optional<files::AliasRecord> target_;
    // Read by the input queue's deliveries on their own thread as well.
    std::atomic<RecorderState> state_ = RecorderState::kNew;
};

// Makes a new recorder, initialised, with one reference for the caller in *out; on failure *out is null
// and the answer is why. A recorder whose Init fails is released again.
using RecorderMaker = int32_t (*)(INewRecordingManager** out);

// The makers CreateRecorder chooses from: `current` where the system is Mac OS X 10.5 or later, `older`
// on an earlier one. Until they are set both answer err::kComNotImplemented. Answers the previous
// pair.
struct RecorderMakers {
    RecorderMaker current = nullptr;
    RecorderMaker older = nullptr;
};
RecorderMakers SetRecorderMakers(RecorderMakers makers);

// The maker of a recorder class R (a CBaseRecorder), for RecorderMakers.
template <class R>
int32_t MakeRecorder(INewRecordingManager** out) {
    return CreateObject<R>(out, [](R& recorder) { return recorder.Init(); });
}

// Makes the recorder for the running system (SystemVersionAtLeast(10, 5, -1)).
int32_t CreateRecorder(INewRecordingManager** out);

// The process's one recorder, made on the first call: *out := the recorder. The first call's reference
// is the one the recorder was made with; every later call adds one. A null `out` answers
// err::kComInvalidArgument; when the recorder cannot be made, *out is null and the next call tries
// again.
int32_t GetRecordingManager(INewRecordingManager** out);

// Whether the process's recorder exists and records (state kRecording); it makes none.
bool RecorderIsRecording();

} // namespace vell::recording
