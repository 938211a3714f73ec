// The recorder of current systems: records from an input device through an input queue into an audio
// file of the settings' type and format, created at the target. A synchronous recording returns when
// the mouse button goes down (or a finite input has ended, or failed writes have left no buffer in the
// queue); an asynchronous one returns at once and runs until Stop. A target that holds data is replaced
// when the recording ends; an empty one is written in place, its header kept current, so that what was
// recorded stays there should the process end first. A recording that cannot start leaves the target as
// it was. A recording whose packets could not all be written (a full disk, a file size limit) goes on
// with the buffers left; its end finishes the file with what was written and answers the failure.
#pragma once

#include "media/audio/audio_file.h"
#include "media/audio/input_queue.h"
#include "recording/audio_settings.h"
#include "recording/mouse_button.h"
#include "recording/recorded_file.h"
#include "recording/recorder.h"
#include "platform/corefoundation/run_loop.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vell::recording {

// The private run-loop mode in which a synchronous recording waits for the mouse button.
inline constexpr std::string_view kRecordingRunLoopMode = "com.vellarion.RecordingRunLoopMode";

inline constexpr size_t kRecordBufferCount = 3;
inline constexpr uint32_t kMaxRecordBufferBytes = 327680;

// The bytes of one second of the format (of its packets, else of the queue's largest packet), at most
// kMaxRecordBufferBytes.
uint32_t RecordBufferSize(const audio::AudioStreamDescription& format, uint32_t maxPacketSize);

class CCoreAudioRecorder final : public CBaseRecorder {
public:
    // The run loop of the thread that makes the recorder (the main thread's).
    CCoreAudioRecorder();

    // Makes the settings: the default input device, 44100 Hz 16-bit stereo linear PCM.
    int32_t Init() override;
    // From state kReady: creates the file and starts the queue (state kRecording). Synchronous: runs
    // the recorder's run loop in kRecordingRunLoopMode until the button timer (1 s after the start,
    // then every 0.5 s) sees the mouse button down or the input ended, then stops and finishes the file
    // (state kStopped). In any other state the mapped err::kWrongInternalState.
    int32_t Record(bool synchronous) override;
    // Ends a running recording (recording or paused): delivers what was recorded, stops the queue,
    // finishes the file (state kStopped). Without a running queue the mapped err::kWrongInternalState.
    int32_t Stop() override;
    // Pauses a recording or resumes a paused one; err::kComFail in any other state.
    int32_t PauseResume() override;
    int32_t SetConfiguration(const char* text) override;
    int32_t GetConfiguration(std::string* out) override;
    // Runs the settings dialog on the given text's settings (when it reads) or the recorder's own; on OK
    // the edited settings become the recorder's and *out their text.
    int32_t ShowSettingsDialog(const char* current, std::string* out) override;

protected:
    // Stops and finishes a recording that still runs.
    ~CCoreAudioRecorder() override;

private:
    int32_t StartQueue(bool synchronous);
    void RecordingInputCallback(audio::InputQueue::Buffer& buffer);
    void ButtonTimerCallback();
    // Stops the queue at once after delivering what was recorded; state kStopped.
    void StopQueue();
    // Completes the file at the target (or drops it after a failed write) and forgets it; the target
    // gets the settings' file type and the creator "TVOD".
    int32_t FinishFile();

    platform::corefoundation::RunLoop& runLoop_;
    RefPtr<ICoreAudioSettings> settings_;
    std::unique_ptr<RecordedFile> file_;
    std::unique_ptr<audio::InputQueue> queue_;
    std::array<audio::InputQueue::Buffer*, kRecordBufferCount> buffers_{};
    std::string targetPath_;
    std::unique_ptr<MouseButtonWatch> buttonWatch_;
    uint64_t buttonTimer_ = 0;
    std::atomic<size_t> droppedBuffers_ = 0; // out of the queue by failed writes
};

// The recorder's maker for SetRecorderMakers.
int32_t CreateCoreAudioRecorder(INewRecordingManager** out);

} // namespace vell::recording
