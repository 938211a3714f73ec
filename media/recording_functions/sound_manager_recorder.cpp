/*
 * Records the default sound input into a movie through an input queue whose callback writes each
 * filled buffer to file_ and enqueues it again. Record derives the stream format from the channel
 * settings and creates the file; StartRecording builds the queue and its buffers, starts an idle
 * timer on the main run loop, and either returns or runs that loop until the recording ends.
 * SequenceGrabberIdle turns a write or device failure into lastIdleError_, which Stop or the
 * synchronous loop reports. StopQueue drains the queue and removes the timer, and StopGrabber also
 * finishes the file. settings_ changes only through a text that reads as ExportSettings or an
 * answer the dialog takes.
 */
#include "media/recording_functions/sound_manager_recorder.h"

#include "files/paths/fs_ref.h"
#include "media/framework/settings_text.h"
#include "media/recording_functions/recording_preferences.h"
#include "media/recording_functions/settings_answer.h"
#include "platform/corefoundation/run_loop.h"
#include "recording/input_devices.h"
#include "recording/mouse_button.h"

#include <algorithm>

namespace vell::recording::functions {
namespace {

using Preferences = CCoreAudioRecordingPreferencesController;

platform::corefoundation::RunLoop& MainLoop() {
    return platform::corefoundation::RunLoop::Main();
}

// The channel's choices of an answer: rate, channels and bits; false for one it cannot take.
bool TakeChannelChoices(const recording::functions::SettingsAnswer& answer, media::ExportSettings& settings) {
    if (answer.device || answer.fileType || answer.format)
        return false; // the channel records the default input into a movie
    // Each choice must be one the preferences offer: a rate is compared as a double with
    // kSampleRates, so rate=32000 must equal an entry there.
    if (answer.rate) {
        if (std::find(Preferences::kSampleRates.begin(), Preferences::kSampleRates.end(),
                      double(*answer.rate)) == Preferences::kSampleRates.end())
            return false;
        settings.sampleRate = *answer.rate;
    }
    if (answer.channels) {
        if (*answer.channels != 1 && *answer.channels != 2)
            return false;
        settings.channels = uint16_t(*answer.channels);
    }
    if (answer.bits) {
        if (std::find(Preferences::kBitResolutions.begin(), Preferences::kBitResolutions.end(),
                      *answer.bits) == Preferences::kBitResolutions.end())
            return false;
        settings.bitsPerSample = uint16_t(*answer.bits);
    }
    return true;
}

} // namespace

// Stopping here finishes the file and removes the idle timer before the object goes; Stop's status
// is dropped.
CSoundManagerRecorder::~CSoundManagerRecorder() {
    const RecorderState state = GetState();
    if (state == RecorderState::kRecording || state == RecorderState::kPaused)
        (void)Stop();
}

int32_t CSoundManagerRecorder::QueryInterface(InterfaceID iid, void** out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    // The class ID hands out the INewRecordingManager pointer with a reference added for the
    // caller to release; every other ID goes to CBaseRecorder.
    if (iid == kClassID) {
        *out = static_cast<INewRecordingManager*>(this);
        AddRef();
        return err::kNoError;
    }
    return CBaseRecorder::QueryInterface(iid, out);
}

int32_t CSoundManagerRecorder::Init() {
    std::string uid;
    const int32_t status = DefaultInputDeviceUID(&uid);
    return Succeeded(status) ? err::kNoError : status;
}

media::ExportSettings CSoundManagerRecorder::ChannelSettings() const {
    media::ExportSettings settings; // 44100 Hz, 16-bit stereo
    // Atoms that do not read leave the defaults, but SetConfiguration stores only atoms that read
    // and the dialog stores ToAtoms output.
    if (settings_) {
        if (Result<media::ExportSettings> stored = media::ExportSettings::FromAtoms(*settings_))
            settings = *stored;
    }
    return settings;
}

int32_t CSoundManagerRecorder::Record(bool synchronous) {
    if (GetState() != RecorderState::kReady)
        return MapPlatformStatus(err::kWrongInternalState);
    // The target is replaced by the new movie once it is complete, not emptied now.
    files::FSRef target;
    if (const int32_t status = ResolveTarget(target); !Succeeded(status))
        return status;
    // For example, stored settings of 22050 Hz, 1 channel and 8 bits give a 22050 Hz mono 8-bit
    // signed big-endian format. CompleteStreamDescription's status is ignored, so a count the file
    // cannot take, such as 6 channels, fails at Create.
    const media::ExportSettings channel = ChannelSettings();
    audio::AudioStreamDescription format;
    format.sampleRate = channel.sampleRate;
    format.formatID = audio::kLinearPCMFormat;
    format.formatFlags =
        audio::kFormatFlagIsSignedInteger | audio::kFormatFlagIsBigEndian | audio::kFormatFlagIsPacked;
    format.channelsPerFrame = channel.channels;
    format.bitsPerChannel = channel.bitsPerSample;
    (void)audio::CompleteStreamDescription(format);
    Result<std::unique_ptr<audio::AudioFile>> file =
        audio::AudioFile::Create(target.path, audio::kMovieFileType, format);
    if (!file) {
        SetState(RecorderState::kFailed);
        return MapPlatformStatus(file.code());
    }
    file_ = std::make_unique<RecordedFile>(std::move(*file));
    const int32_t status = StartRecording(synchronous);
    if (!Succeeded(status)) {
        // Nothing of a recording that did not start reaches the target: the file is dropped unclosed.
        (void)StopQueue();
        file_.reset();
        SetState(RecorderState::kFailed);
    }
    return status;
}

int32_t CSoundManagerRecorder::StartRecording(bool synchronous) {
    Result<audio::DeviceSettings> devices = audio::SettingsFromEnvironment();
    if (!devices)
        return MapPlatformStatus(devices.code());
    Result<std::unique_ptr<audio::InputQueue>> queue = audio::InputQueue::Create(
        file_->DataFormat(),
        [this](audio::InputQueue& q, audio::InputQueue::Buffer& buffer) {
            if (file_->Write(buffer))
                (void)q.Enqueue(&buffer);
        },
        *devices, audio::DeviceClock());
    if (!queue)
        return MapPlatformStatus(queue.code());
    queue_ = std::move(*queue);
    const uint32_t bufferSize = RecordBufferSize(file_->DataFormat(), queue_->MaximumOutputPacketSize());
    // An early return below leaves queue_ and perhaps the timer set; Record's failure path removes
    // both with StopQueue.
    for (size_t i = 0; i < kRecordBufferCount; ++i) {
        Result<audio::InputQueue::Buffer*> buffer = queue_->AllocateBuffer(bufferSize);
        if (!buffer)
            return MapPlatformStatus(buffer.code());
        (void)queue_->Enqueue(*buffer);
    }
    // SequenceGrabberIdle does nothing while an older failure remains, and the loop below would
    // end at once, so this is cleared before the timer starts.
    lastIdleError_ = err::kNoError;
    asynchronous_ = !synchronous;
    idleTimer_ = MainLoop().AddTimer(0, kIdleInterval, [this] { SequenceGrabberIdle(); });
    if (Status started = queue_->Start(); !started)
        return MapPlatformStatus(started.code());
    SetState(RecorderState::kRecording);
    if (!synchronous)
        return kMappedNoError;

    {
        // A stop of the run loop (the application ends: its host has gone) ends the recording too, so that
        // what was recorded reaches the target before the process ends.
        MouseButtonWatch button;
        // Each turn runs the main loop for at most a second and returns after one source is
        // handled. The button, an idle failure and the end of a finite input are therefore checked
        // at least once a second.
        while (!button.IsDown() && lastIdleError_ == err::kNoError && !queue_->InputEnded()) {
            if (MainLoop().RunInMode(platform::corefoundation::kRunLoopDefaultMode, 1.0, true) ==
                platform::corefoundation::RunLoopResult::kStopped)
                break;
        }
    }
    SetState(RecorderState::kStopped);
    const Status stopped = StopGrabber();
    // An idle failure wins over the finish status. After a full disk, for example, the file is
    // still finished with what was written, but the write failure is returned.
    const int32_t result = lastIdleError_ != err::kNoError ? lastIdleError_ : stopped.code();
    return result == err::kNoError ? kMappedNoError : MapPlatformStatus(result);
}

void CSoundManagerRecorder::SequenceGrabberIdle() {
    // Only the first failure is kept; once the file or queue is gone, ticks return at once.
    if (lastIdleError_ != err::kNoError || !file_ || !queue_)
        return;
    int32_t failure = file_->WriteFailure();
    if (failure == err::kNoError)
        failure = queue_->DeviceError().code();
    if (failure == err::kNoError)
        return;
    lastIdleError_ = failure;
    // A synchronous recording sees the failure in its own loop.
    if (asynchronous_) {
        (void)Stop();
        SetState(RecorderState::kFailed);
    }
}

Status CSoundManagerRecorder::StopQueue() {
    if (idleTimer_ != 0) {
        MainLoop().RemoveTimer(idleTimer_);
        idleTimer_ = 0;
    }
    Status deviceFailure;
    // Flush comes before Stop so that buffers still held reach the callback and file_. The device
    // error is read before the queue is destroyed.
    if (queue_) {
        (void)queue_->Flush();
        (void)queue_->Stop();
        deviceFailure = queue_->DeviceError();
        queue_.reset();
    }
    return deviceFailure;
}

Status CSoundManagerRecorder::StopGrabber() {
    const Status deviceFailure = StopQueue();
    if (!file_)
        return Status::Ok();
    // file_ is emptied before Finish, so a failed finish leaves no file to finish twice.
    const std::unique_ptr<RecordedFile> file = std::move(file_);
    return file->Finish(deviceFailure);
}

int32_t CSoundManagerRecorder::Stop() {
    const RecorderState state = GetState();
    // Clearing asynchronous_ answers the failure once; a second Stop sees kStopped and gets the
    // wrong-state answer.
    if (state == RecorderState::kFailed && asynchronous_ && lastIdleError_ != err::kNoError) {
        // An asynchronous recording that a failure ended (its file finished with what was written
        // before): the failure is the answer, once.
        asynchronous_ = false;
        SetState(RecorderState::kStopped);
        return MapPlatformStatus(lastIdleError_);
    }
    if (state != RecorderState::kRecording && state != RecorderState::kPaused)
        return MapPlatformStatus(err::kWrongInternalState);
    SetState(RecorderState::kStopped);
    const Status stopped = StopGrabber();
    return stopped ? kMappedNoError : MapPlatformStatus(stopped.code());
}

int32_t CSoundManagerRecorder::PauseResume() {
    const RecorderState state = GetState();
    if (state != RecorderState::kRecording && state != RecorderState::kPaused)
        return MapPlatformStatus(err::kWrongInternalState);
    const bool resume = state == RecorderState::kPaused;
    // If Start or Pause fails, the recording ends through Stop, and Stop's code is returned.
    if (Status changed = resume ? queue_->Start() : queue_->Pause(); !changed)
        return Stop();
    SetState(resume ? RecorderState::kRecording : RecorderState::kPaused);
    return err::kNoError;
}

int32_t CSoundManagerRecorder::SetConfiguration(const char* text) {
    if (text == nullptr)
        return err::kComInvalidArgument;
    Result<media::Bytes> settings = media::ReadSettingsText(text);
    if (!settings)
        return MapPlatformStatus(settings.code());
    // A text must read as settings bytes and as ExportSettings before it replaces settings_. In
    // the tests, "<recording-configuration/>" gives the mapped kParamError and the earlier
    // settings stay.
    if (Result<media::ExportSettings> channel = media::ExportSettings::FromAtoms(*settings); !channel)
        return MapPlatformStatus(channel.code());
    settings_ = std::move(*settings);
    return err::kNoError;
}

int32_t CSoundManagerRecorder::GetConfiguration(std::string* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    out->clear();
    if (!settings_)
        return err::kComUnexpected;
    Result<std::string> text = media::MakeSettingsText(*settings_);
    if (!text)
        return MapPlatformStatus(text.code());
    *out = std::move(*text);
    return err::kNoError;
}

int32_t CSoundManagerRecorder::ShowSettingsDialog(const char*, std::string* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    const bool taken =
        recording::functions::RunSettingsDialog([this](const recording::functions::SettingsAnswer& answer) {
            // Each answer starts from the current settings in a copy, so an answer refused after
            // writing some choices leaves settings_ unchanged. With no settings, rate=32000;
            // channels=mono gives 32000 Hz, 1 channel and the default 16 bits.
            media::ExportSettings chosen = ChannelSettings();
            if (!TakeChannelChoices(answer, chosen))
                return false;
            settings_ = chosen.ToAtoms();
            return true;
        });
    if (taken)
        return GetConfiguration(out);
    // A cancel answer and running out of answers both end here, with settings_ as it was.
    return MapPlatformStatus(err::kUserCanceled);
}

int32_t CreateSoundManagerRecorder(INewRecordingManager** out) {
    return MakeRecorder<CSoundManagerRecorder>(out);
}

} // namespace vell::recording::functions
