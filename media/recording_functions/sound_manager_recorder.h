// The recorder of systems before 10.5: records the default sound input into a movie file at its target
// (one sound track of big-endian linear PCM), its settings kept as the sound channel's rate, channel
// count and sample size, which travel as the exporter settings text ("<hex>...</hex>"). While a
// recording runs, an idle timer on the main run loop watches it; a failure it meets ends the recording.
// The file appears at the target when the recording ends, with what was written before a failed write
// (a full disk, a file size limit); the device's failure leaves the target as it was.
#pragma once

#include "media/audio/input_queue.h"
#include "media/framework/exporters.h"
#include "recording/core_audio_recorder.h"
#include "recording/recorded_file.h"
#include "recording/recorder.h"

#include <array>
#include <memory>
#include <optional>

namespace vell::recording::functions {

class CSoundManagerRecorder final : public CBaseRecorder {
public:
    static constexpr InterfaceID kClassID = InterfaceID::Parse("34C798EC-4559-4BBC-B811-C08197BC1C3F");
    // The idle timer: at once, then every 0.03 s.
    static constexpr double kIdleInterval = 0.03;

    // Besides IUnknown and INewRecordingManager, the class's own identifier.
    int32_t QueryInterface(InterfaceID iid, void** out) override;
    // Needs a default sound input (its look-up's status otherwise).
    int32_t Init() override;
    // From state kReady: records into a movie at the target (state kRecording); synchronously until the
    // mouse button goes down, a finite input ends, the main run loop is stopped (the application ends)
    // or the idle timer meets a failure (then kStopped, or kFailed on a failure). A recording that
    // cannot start fails (kFailed); in any other state the mapped err::kWrongInternalState.
    int32_t Record(bool synchronous) override;
    // Ends a recording or a paused one (state kStopped) and answers how its file was finished; after an
    // asynchronous recording that a failure ended, that failure (once); in any other state the mapped
    // err::kWrongInternalState.
    int32_t Stop() override;
    // Pauses a recording or resumes a paused one; the mapped err::kWrongInternalState otherwise.
    int32_t PauseResume() override;
    // An exporter settings text of the channel's settings (they stay as they were when it does not read).
    int32_t SetConfiguration(const char* text) override;
    // err::kComUnexpected while it has no settings.
    int32_t GetConfiguration(std::string* out) override;
    // The sound channel's settings dialog (the current text is not used): rate, channels and bits from
    // the recorder's settings, else 44100 Hz 16-bit stereo; on OK they become the recorder's and *out
    // their text.
    int32_t ShowSettingsDialog(const char* current, std::string* out) override;

protected:
    // Stops a recording that still runs.
    ~CSoundManagerRecorder() override;

private:
    media::ExportSettings ChannelSettings() const;
    int32_t StartRecording(bool synchronous);
    void SequenceGrabberIdle();
    // Removes the idle timer and stops the queue after delivering what was recorded; answers the
    // device's failure.
    Status StopQueue();
    // Stops the queue and finishes the file; no timer stays.
    Status StopGrabber();

    std::optional<media::Bytes> settings_; // the channel's settings atoms
    std::unique_ptr<RecordedFile> file_;
    std::unique_ptr<audio::InputQueue> queue_;
    uint64_t idleTimer_ = 0;
    int32_t lastIdleError_ = err::kNoError;
    bool asynchronous_ = false;
};

// The recorder's maker for SetRecorderMakers.
int32_t CreateSoundManagerRecorder(INewRecordingManager** out);

} // namespace vell::recording::functions
