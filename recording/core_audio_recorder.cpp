/*
 * Records audio input from a device into a file, with the settings and configuration text held by
 * a settings object. `Record` resolves the target, creates the file and passes control to
 * `StartQueue`, which builds an input queue feeding `RecordingInputCallback`, fills and enqueues
 * every buffer, and starts it. In synchronous mode it then runs the main run loop until a timer
 * sees the mouse button, the end of input or the loss of every buffer. Otherwise the caller ends
 * the recording later with `Stop`. Either way `StopQueue` then `FinishFile` close the file, and
 * they rely on `queue_` and `file_` being set.
 */
#include "recording/core_audio_recorder.h"

#include "core/shared/error_record.h"
#include "files/operations/item_info.h"
#include "files/paths/fs_ref.h"
#include "recording/preferences_controller.h"

#include <algorithm>

namespace vell::recording {
namespace {

constexpr double kFirstButtonCheck = 1.0;
constexpr double kButtonCheckInterval = 0.5;
constexpr double kLongestRecording = 10'000'000;
constexpr FourCC kRecordingCreator("TVOD");

// A failure of the audio system in the engine's form.
int32_t AudioFailure(int32_t code) {
    return MapPlatformStatus(MapCoreAudioStatus(code));
}

} // namespace

// For Init's default format, 4 bytes per packet at 44100 Hz gives 176400 bytes, capped at
// `kMaxRecordBufferBytes`. A format with no fixed packet size uses the queue's largest packet
// instead.
uint32_t RecordBufferSize(const audio::AudioStreamDescription& format, uint32_t maxPacketSize) {
    const uint32_t packetBytes = format.bytesPerPacket != 0 ? format.bytesPerPacket : maxPacketSize;
    const double bytes = double(packetBytes) * format.sampleRate;
    return uint32_t(std::min(bytes, double(kMaxRecordBufferBytes)));
}

CCoreAudioRecorder::CCoreAudioRecorder() : runLoop_(platform::corefoundation::RunLoop::Main()) {}

// A recording that is still running is finished into its file. Its status is lost here.
CCoreAudioRecorder::~CCoreAudioRecorder() {
    if (queue_ && queue_->IsRunning()) {
        StopQueue();
        (void)FinishFile();
    }
}

int32_t CCoreAudioRecorder::Init() {
    if (const int32_t status = CreateCoreAudioSettings(settings_.Receive()); !Succeeded(status))
        return status;
    audio::AudioStreamDescription description;
    // Signed, big-endian, packed 16-bit stereo PCM at 44.1 kHz: 2 channels times 2 bytes gives the
    // 4 bytes per frame and per packet.
    description.sampleRate = 44100;
    description.formatID = audio::kLinearPCMFormat;
    description.formatFlags =
        audio::kFormatFlagIsSignedInteger | audio::kFormatFlagIsBigEndian | audio::kFormatFlagIsPacked;
    description.bytesPerPacket = 4;
    description.framesPerPacket = 1;
    description.bytesPerFrame = 4;
    description.channelsPerFrame = 2;
    description.bitsPerChannel = 16;
    settings_->SetStreamDescription(description);
    return err::kNoError;
}

int32_t CCoreAudioRecorder::Record(bool synchronous) {
    // A queue that still runs (its target was set anew meanwhile) is stopped first by Stop, not dropped.
    if (GetState() != RecorderState::kReady || (queue_ && queue_->IsRunning()))
        return MapPlatformStatus(err::kWrongInternalState);
    // Kept in `targetPath_` because `FinishFile` later writes the type and creator to this same
    // path.
    files::FSRef target;
    if (const int32_t status = ResolveTarget(target); !Succeeded(status))
        return status;
    FourCC fileType;
    settings_->GetFileFormat(&fileType);
    audio::AudioStreamDescription description;
    (void)settings_->GetStreamDescription(&description); // a format the file cannot hold fails below
    Result<std::unique_ptr<audio::AudioFile>> file =
        audio::AudioFile::Create(target.path, fileType, description);
    if (!file)
        return AudioFailure(file.code());
    file_ = std::make_unique<RecordedFile>(std::move(*file));
    targetPath_ = target.path;
    // Any failure inside `StartQueue` may leave `queue_` set, so resetting both here returns the
    // recorder to a state where `Record` can start again.
    const int32_t status = StartQueue(synchronous);
    if (!Succeeded(status)) {
        // Nothing of a recording that did not start reaches the target.
        queue_.reset();
        file_.reset();
    }
    return status;
}

int32_t CCoreAudioRecorder::StartQueue(bool synchronous) {
    const audio::AudioStreamDescription format = file_->DataFormat();
    Result<audio::DeviceSettings> devices = audio::SettingsFromEnvironment();
    if (!devices)
        return AudioFailure(devices.code());
    // The callback captures `this`, so the queue must be gone before the recorder is destroyed.
    // `FinishFile` resets it.
    Result<std::unique_ptr<audio::InputQueue>> queue = audio::InputQueue::Create(
        format,
        [this](audio::InputQueue&, audio::InputQueue::Buffer& buffer) { RecordingInputCallback(buffer); },
        *devices, audio::DeviceClock());
    if (!queue)
        return AudioFailure(queue.code());
    queue_ = std::move(*queue);
    const uint32_t bufferSize = RecordBufferSize(format, queue_->MaximumOutputPacketSize());
    std::string uid;
    if (const int32_t status = settings_->GetInputDeviceUID(&uid); !Succeeded(status))
        return status;
    if (Status set = queue_->SetCurrentDevice(uid); !set)
        return AudioFailure(set.code());
    // Every buffer is allocated and enqueued before the start. A failure midway leaves the ones
    // already made with the queue, which `Record` then drops.
    for (audio::InputQueue::Buffer*& buffer : buffers_) {
        Result<audio::InputQueue::Buffer*> allocated = queue_->AllocateBuffer(bufferSize);
        if (!allocated)
            return AudioFailure(allocated.code());
        buffer = *allocated;
        if (Status queued = queue_->Enqueue(buffer); !queued)
            return AudioFailure(queued.code());
    }
    // Reset before the start, because the timer compares this count to the total number of
    // buffers.
    droppedBuffers_ = 0;
    if (Status started = queue_->Start(); !started)
        return AudioFailure(started.code());
    SetState(RecorderState::kRecording);
    if (!synchronous)
        return kMappedNoError;

    buttonWatch_ = std::make_unique<MouseButtonWatch>();
    // First check after 1 second, then every half second, only while the run loop runs in the
    // recording mode.
    buttonTimer_ = runLoop_.AddTimer(
        kFirstButtonCheck, kButtonCheckInterval, [this] { ButtonTimerCallback(); }, kRecordingRunLoopMode);
    // Returns when `ButtonTimerCallback` stops the loop or the run-loop time limit passes. The
    // recording is finished in both cases.
    runLoop_.RunInMode(kRecordingRunLoopMode, kLongestRecording);
    runLoop_.RemoveTimer(buttonTimer_);
    buttonTimer_ = 0;
    buttonWatch_.reset();
    StopQueue();
    return MapPlatformStatus(FinishFile());
}

void CCoreAudioRecorder::ButtonTimerCallback() {
    // Besides the button: the end of a finite input, and the last buffer gone out of the queue by failed
    // writes, after which nothing more can be recorded.
    if (buttonWatch_->IsDown() || queue_->InputEnded() || droppedBuffers_.load() == kRecordBufferCount)
        runLoop_.Stop();
}

void CCoreAudioRecorder::RecordingInputCallback(audio::InputQueue::Buffer& buffer) {
    // A buffer that could not be written stays out of the queue; one delivered while paused too.
    if (!file_->Write(buffer))
        ++droppedBuffers_;
    else if (GetState() == RecorderState::kRecording)
        (void)queue_->Enqueue(&buffer);
}

void CCoreAudioRecorder::StopQueue() {
    (void)queue_->Flush();
    (void)queue_->Stop();
    SetState(RecorderState::kStopped);
}

int32_t CCoreAudioRecorder::FinishFile() {
    // Read before the reset below, which destroys the queue.
    const Status deviceFailure = queue_->DeviceError();
    queue_.reset();
    // Moved out, so `file_` is empty afterwards whatever `Finish` answers.
    const std::unique_ptr<RecordedFile> file = std::move(file_);
    // A recording keeps what it wrote before a write failed (a full disk, say): its file is finished all
    // the same, and the failure is answered.
    const Status finished = file->Finish(deviceFailure);
    if (file->Completed()) {
        // The type and creator go where the file system keeps them; one without them is no failure.
        FourCC fileType;
        settings_->GetFileFormat(&fileType);
        (void)files::WriteTypeCreator(targetPath_, {fileType, kRecordingCreator});
    }
    return finished ? err::kNoError : MapCoreAudioStatus(finished.code());
}

int32_t CCoreAudioRecorder::Stop() {
    // Only a running queue can be stopped. A synchronous recording has already finished by the
    // time `Record` returns.
    if (!queue_ || !queue_->IsRunning())
        return MapPlatformStatus(err::kWrongInternalState);
    StopQueue();
    return MapPlatformStatus(FinishFile());
}

int32_t CCoreAudioRecorder::PauseResume() {
    const RecorderState state = GetState();
    if (state != RecorderState::kRecording && state != RecorderState::kPaused)
        return err::kComFail;
    const bool resume = state == RecorderState::kPaused;
    // Pausing keeps the queue and file. A failure in either direction ends the whole recording and
    // keeps what was written so far.
    if (Status changed = resume ? queue_->Start() : queue_->Pause(); !changed) {
        (void)Stop();
        return AudioFailure(changed.code());
    }
    SetState(resume ? RecorderState::kRecording : RecorderState::kPaused);
    return kMappedNoError;
}

int32_t CCoreAudioRecorder::SetConfiguration(const char* text) {
    return settings_->FromXML(text);
}

int32_t CCoreAudioRecorder::GetConfiguration(std::string* out) {
    return settings_->ToXML(out);
}

// The recorder's own settings change only when the dialog ran and its result was also written to
// `out`. If `CopyFrom` fails, `out` already holds the edited text.
int32_t CCoreAudioRecorder::ShowSettingsDialog(const char* current, std::string* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    RefPtr<ICoreAudioRecordingPreferencesController> controller;
    if (const int32_t status = CreateRecordingPreferencesController(controller.Receive()); !Succeeded(status))
        return status;
    if (current == nullptr) {
        controller->SetSettings(settings_.get());
    } else {
        // A text that does not read leaves the dialog on its defaults.
        RefPtr<ICoreAudioSettings> given;
        if (Succeeded(CreateCoreAudioSettings(given.Receive())) && Succeeded(given->FromXML(current)))
            controller->SetSettings(given.get());
    }
    if (const int32_t status = controller->RunModal(); !Succeeded(status))
        return status;
    RefPtr<ICoreAudioSettings> edited;
    int32_t status = controller->GetSettings(edited.Receive());
    if (Succeeded(status))
        status = edited->ToXML(out);
    if (Succeeded(status))
        status = settings_->CopyFrom(edited.get());
    return status;
}

// Creates the recorder through `MakeRecorder`, which puts it in `out`.
int32_t CreateCoreAudioRecorder(INewRecordingManager** out) {
    return MakeRecorder<CCoreAudioRecorder>(out);
}

} // namespace vell::recording
