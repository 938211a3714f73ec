/*
 * Provides the audio devices the program plays to and records from, chosen by environment
 * settings. Every output goes through MixingDevice, which adds the samples of all open
 * MixingStreams into a pending buffer indexed by frame. A frame goes on to the Sink only once
 * every open stream has written past it. The sink plays through ALSA or waveOut, writes a WAVE
 * capture file, or discards the frames. Inputs are silence, a sine tone, or a sound file rendered
 * through the media framework, and each input is identified by a uid string.
 */
#include "media/audio/audio_device.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <set>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/file_access.h"
#include "base/file_errors.h"
#include "media/audio/alsa_sink.h"
#include "media/audio/wave_out_sink.h"
#include "media/framework/importers.h"
#include "media/framework/pcm_files.h"
#include "media/framework/renderer.h"

namespace vell::audio {
namespace {

using vell::Result;
using vell::Status;
namespace err = vell::err;

// Where the mixed frames go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Status Play(std::span<const int16_t> frames) = 0;
};

class NullSink final : public Sink {
public:
    Status Play(std::span<const int16_t>) override { return Status::Ok(); }
};

// A WAVE file of everything played; its sizes are brought up to date after every write, so the file is
// a valid WAVE at every moment.
class CaptureSink final : public Sink {
public:
    // Open writes the header with no data and finishes the file at once, so even a capture that
    // never plays anything is a complete WAVE file.
    Status Open(const std::string& path) {
        const int fd = vell::OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return Status(vell::FileErrorFromErrno(errno), "Could not make the capture file " + path);
        fd_.Reset(fd);
        writer_.emplace(fd_.Get(), vell::media::PcmFileType::kWave,
                        vell::media::PcmFormat{kDeviceSampleRate, kOutputChannels, 16, {}});
        VELL_RETURN_IF_ERROR(writer_->Begin());
        return writer_->Finish();
    }
    Status Play(std::span<const int16_t> frames) override {
        // Samples are written little-endian, low byte first: -2 is 0xFFFE and becomes the bytes
        // 0xFE, 0xFF.
        std::vector<uint8_t> bytes(frames.size() * 2);
        for (size_t i = 0; i < frames.size(); ++i) {
            bytes[2 * i] = uint8_t(uint16_t(frames[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(frames[i]) >> 8);
        }
        VELL_RETURN_IF_ERROR(writer_->Write(bytes));
        // Finishing after each write brings the header sizes up to the amount of data written so
        // far.
        return writer_->Finish();
    }

private:
    vell::UniqueFd fd_;
    std::optional<vell::media::PcmFileWriter> writer_;
};

class AlsaOutputSink final : public Sink {
public:
    explicit AlsaOutputSink(std::unique_ptr<AlsaSink> alsa) : alsa_(std::move(alsa)) {}
    Status Play(std::span<const int16_t> frames) override { return alsa_->Write(frames); }

private:
    std::unique_ptr<AlsaSink> alsa_;
};

class WaveOutOutputSink final : public Sink {
public:
    explicit WaveOutOutputSink(std::unique_ptr<WaveOutSink> waveOut) : waveOut_(std::move(waveOut)) {}
    Status Play(std::span<const int16_t> frames) override { return waveOut_->Write(frames); }

private:
    std::unique_ptr<WaveOutSink> waveOut_;
};

int16_t SaturatedSum(int16_t a, int16_t b) {
    // The sum is taken in 32 bits so it cannot wrap, then clamped: 30000 plus 10000 gives 32767
    // instead of a negative value.
    return int16_t(std::clamp(int32_t(a) + int32_t(b), -32768, 32767));
}

class MixingDevice;

class MixingStream final : public OutputDevice::Stream {
public:
    // position_ is the frame number where the next Write lands. It starts at the frame OpenStream
    // chose.
    MixingStream(MixingDevice& device, uint64_t start) : device_(device), start_(start), position_(start) {}
    ~MixingStream() override;
    Status Write(std::span<const int16_t> frames) override;
    uint64_t StartFrame() const override { return start_; }
    uint64_t Position() const { return position_; }

private:
    friend class MixingDevice;
    MixingDevice& device_;
    uint64_t start_;
    uint64_t position_;
};

// Mixes the open streams into the frames after those handed to the sink, and hands on what every open
// stream has passed.
class MixingDevice final : public OutputDevice {
public:
    MixingDevice(std::unique_ptr<Sink> sink, platform::corefoundation::Clock& clock)
        : sink_(std::move(sink)), clock_(clock) {}

    std::unique_ptr<Stream> OpenStream() override {
        std::lock_guard lock(mutex_);
        if (open_.empty()) {
            // An idle device starts its present moment where the mix ends: nothing idle is captured.
            anchorTime_ = clock_.Now();
            anchorFrame_ = emitted_ + pending_.size() / kOutputChannels;
        }
        // A stream starts at the later of the clock's current frame and the first unplayed frame,
        // so it never writes into frames already handed to the sink. While other streams are open,
        // the clock frame can be ahead of emitted_; Mix fills that gap with silence.
        const uint64_t start = std::max(NowFrameLocked(), emitted_);
        auto stream = std::make_unique<MixingStream>(*this, start);
        open_.insert(stream.get());
        return stream;
    }

    uint64_t FramesEmitted() const override {
        std::lock_guard lock(mutex_);
        return emitted_;
    }

    Status Mix(MixingStream& stream, std::span<const int16_t> frames) {
        std::lock_guard lock(mutex_);
        const size_t count = frames.size() / kOutputChannels;
        // FlushLocked stops at the smallest open position, so emitted_ never passes an open
        // stream's position and this difference cannot be negative. For example, emitted_ 100 and
        // position 130 put the stream's first sample 30 frames into pending_.
        const size_t offset = size_t(stream.position_ - emitted_) * kOutputChannels;
        if (pending_.size() < offset + frames.size())
            pending_.resize(offset + frames.size(), 0);
        for (size_t i = 0; i < frames.size(); ++i)
            pending_[offset + i] = SaturatedSum(pending_[offset + i], frames[i]);
        stream.position_ += count;
        return FlushLocked();
    }

    // Close is called from the stream's destructor. Removing the stream first lets the flush
    // release the frames it was holding back, and with no streams left everything pending is
    // played.
    void Close(MixingStream& stream) {
        std::lock_guard lock(mutex_);
        open_.erase(&stream);
        (void)FlushLocked();
    }

private:
    uint64_t NowFrameLocked() const {
        // Time since the anchor is clamped at zero, so a clock reading earlier than the anchor
        // cannot go negative. At a rate of 44100, 0.5 s after an anchor at frame 1000 gives frame
        // 23050.
        const double elapsed = std::max(0.0, clock_.Now() - anchorTime_);
        return anchorFrame_ + uint64_t(elapsed * kDeviceSampleRate);
    }

    Status FlushLocked() {
        // The limit is the end of pending_, capped by the position of every open stream. With
        // emitted_ 100, 50 frames pending and streams at 120 and 140, 20 frames are played and the
        // 30 after them wait.
        uint64_t limit = emitted_ + pending_.size() / kOutputChannels;
        for (const MixingStream* stream : open_)
            limit = std::min(limit, stream->position_);
        if (limit <= emitted_)
            return Status::Ok();
        const size_t samples = size_t(limit - emitted_) * kOutputChannels;
        Status status = sink_->Play(std::span<const int16_t>(pending_.data(), samples));
        // Played samples are removed so that pending_ always starts at frame emitted_. They are
        // removed even when the sink fails, and the sink's status is what gets returned.
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(samples));
        emitted_ = limit;
        return status;
    }

    // Each public method of the device locks this mutex before touching the fields below.
    mutable std::mutex mutex_;
    std::unique_ptr<Sink> sink_;
    platform::corefoundation::Clock& clock_;
    // Streams not yet closed; each one holds flushing back to its own position.
    std::set<const MixingStream*> open_;
    // Interleaved samples, with kOutputChannels per frame, starting at frame emitted_.
    std::vector<int16_t> pending_;
    uint64_t emitted_ = 0;
    // The clock time and frame number at the last change from idle to busy, from which
    // NowFrameLocked counts.
    double anchorTime_ = 0;
    uint64_t anchorFrame_ = 0;
};

MixingStream::~MixingStream() {
    // Closing from the destructor means a dropped stream no longer holds back the frames of the
    // other streams.
    device_.Close(*this);
}

Status MixingStream::Write(std::span<const int16_t> frames) {
    return device_.Mix(*this, frames);
}

class SilenceInput final : public InputDevice {
public:
    SilenceInput(uint16_t channels, uint32_t rate) : channels_(channels), rate_(rate) {}
    uint32_t SampleRate() const override { return rate_; }
    uint16_t Channels() const override { return channels_; }
    Result<size_t> Read(std::span<int16_t> frames) override {
        std::fill(frames.begin(), frames.end(), 0);
        // Zeroes every sample, including any partial frame at the end, but reports only whole
        // frames.
        return frames.size() / channels_;
    }

private:
    uint16_t channels_;
    uint32_t rate_;
};

// A sine at half scale on every channel: sample k is trunc(16383 * sin(2 pi f k / rate)).
class ToneInput final : public InputDevice {
public:
    ToneInput(uint16_t channels, uint32_t rate, double hz) : channels_(channels), rate_(rate), hz_(hz) {}
    uint32_t SampleRate() const override { return rate_; }
    uint16_t Channels() const override { return channels_; }
    Result<size_t> Read(std::span<int16_t> frames) override {
        // Only whole frames are written. k_ persists across reads, so the tone continues without a
        // jump. At 441 Hz and a rate of 44100, sample 25 is 16383 times sin(pi/2), which is 16383.
        for (size_t i = 0; i + channels_ <= frames.size(); i += channels_) {
            const auto v =
                int16_t(std::trunc(16383 * std::sin(2 * std::numbers::pi * hz_ * double(k_) / rate_)));
            ++k_;
            for (uint16_t c = 0; c < channels_; ++c)
                frames[i + c] = v;
        }
        return frames.size() / channels_;
    }

private:
    uint16_t channels_;
    uint32_t rate_;
    double hz_;
    uint64_t k_ = 0;
};

// Any sound the framework opens, rendered at the input's rate; silence after its end.
class FileInput final : public InputDevice {
public:
    static Result<std::unique_ptr<InputDevice>> Open(const std::string& path, uint16_t channels,
                                                     uint32_t rate) {
        auto input = std::unique_ptr<FileInput>(new FileInput(channels, rate));
        Result<vell::media::Movie> movie = vell::media::OpenMovieFile(path);
        if (!movie)
            return movie.status();
        // The movie is moved into the member before the renderer is created from it. The renderer
        // spans the whole movie, from 0 to its duration.
        input->movie_ = std::move(*movie);
        Result<std::unique_ptr<vell::media::Renderer>> renderer =
            vell::media::Renderer::Create(input->movie_, {rate, channels}, 0, input->movie_.Duration());
        if (!renderer)
            return renderer.status();
        input->renderer_ = std::move(*renderer);
        return std::unique_ptr<InputDevice>(std::move(input));
    }
    uint32_t SampleRate() const override { return rate_; }
    uint16_t Channels() const override { return channels_; }
    bool IsFinite() const override { return true; }
    // given_ counts only rendered frames, so the silence padded in after the end never counts
    // toward TotalFrames.
    bool AtEnd() const override { return ended_ || given_ >= renderer_->TotalFrames(); }
    Result<size_t> Read(std::span<int16_t> frames) override {
        size_t done = 0;
        while (!ended_ && done < frames.size()) {
            // Render fills the rest of the span and returns a frame count, while done counts
            // samples, hence the multiplication by channels_. A return of zero marks the end and
            // stops the loop.
            Result<size_t> n = renderer_->Render(frames.subspan(done));
            if (!n)
                return n.status();
            if (*n == 0)
                ended_ = true;
            done += *n * channels_;
        }
        // The return value counts only rendered frames. Asking for 100 frames with 40 left returns
        // 40, and the other 60 frames are silent.
        std::fill(frames.begin() + std::ptrdiff_t(done), frames.end(), 0);
        given_ += done / channels_;
        return done / channels_;
    }

private:
    FileInput(uint16_t channels, uint32_t rate) : channels_(channels), rate_(rate) {}
    uint16_t channels_;
    uint32_t rate_;
    vell::media::Movie movie_;
    std::unique_ptr<vell::media::Renderer> renderer_;
    bool ended_ = false;
    uint64_t given_ = 0; // frames read so far
};

constexpr std::string_view kSilenceUID = "vellarion:silence";
constexpr std::string_view kToneUID = "vellarion:tone";
constexpr std::string_view kFileUID = "vellarion:file";

std::string_view UIDOf(DeviceSettings::Input input) {
    switch (input) {
    case DeviceSettings::Input::kSilence:
        return kSilenceUID;
    case DeviceSettings::Input::kTone:
        return kToneUID;
    case DeviceSettings::Input::kFile:
        return kFileUID;
    }
    // Reached only for a value outside the enum's named cases.
    return kSilenceUID;
}

InputDeviceInfo DescribeInput(const DeviceSettings& settings, DeviceSettings::Input input) {
    InputDeviceInfo info;
    info.uid = std::string(UIDOf(input));
    switch (input) {
    case DeviceSettings::Input::kSilence:
        info.name = "Silence";
        break;
    case DeviceSettings::Input::kTone: {
        char name[64];
        std::snprintf(name, sizeof name, "Tone (%g Hz)", settings.toneHz);
        info.name = name;
        break;
    }
    case DeviceSettings::Input::kFile: {
        const size_t slash = settings.inputFile.rfind('/');
        // Shows only the part after the last slash: "sounds/a.wav" becomes "File (a.wav)", and a
        // path without a slash is shown whole.
        info.name = "File (" + settings.inputFile.substr(slash == std::string::npos ? 0 : slash + 1) + ")";
        break;
    }
    }
    // Every input reports the same sample rates, channel counts and bit depths.
    info.sampleRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    info.channelCounts = {1, 2};
    info.bitDepths = {8, 16, 24, 32};
    return info;
}

Status BadSetting(const char* name) {
    return Status(err::kParamError, std::string("The setting ") + name + " is not understood.");
}

} // namespace

Result<DeviceSettings> SettingsFromEnvironment() {
    DeviceSettings settings;
    // Without a valid VELLARION_AUDIO_OUTPUT override, the first available backend is used: ALSA,
    // then waveOut, then the null sink.
    settings.output = AlsaCardPresent()        ? DeviceSettings::Output::kAlsa
                      : WaveOutDevicePresent() ? DeviceSettings::Output::kWaveOut
                                               : DeviceSettings::Output::kNull;
    if (const std::optional<std::string> output = vell::GetNonEmptyEnv("VELLARION_AUDIO_OUTPUT")) {
        const std::string_view value(*output);
        if (value == "null") {
            settings.output = DeviceSettings::Output::kNull;
        } else if (value.rfind("capture:", 0) == 0 && value.size() > 8) {
            settings.output = DeviceSettings::Output::kCapture;
            settings.capturePath = std::string(value.substr(8));
        } else if (value == "alsa") {
            settings.output = DeviceSettings::Output::kAlsa;
        } else if (value.rfind("alsa:", 0) == 0 && value.size() > 5) {
            settings.output = DeviceSettings::Output::kAlsa;
            settings.alsaDevice = std::string(value.substr(5));
        } else if (value == "waveout") {
            settings.output = DeviceSettings::Output::kWaveOut;
        } else if (value.rfind("waveout:", 0) == 0) {
            settings.output = DeviceSettings::Output::kWaveOut;
            uint32_t number = 0;
            const std::string_view digits = value.substr(8);
            // The device number must be all digits: "waveout:3" gives 3, while "waveout:" and
            // "waveout:3a" are rejected.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
                return BadSetting("VELLARION_AUDIO_OUTPUT");
            settings.waveOutDevice = number;
        } else {
            return BadSetting("VELLARION_AUDIO_OUTPUT");
        }
    }
    if (const std::optional<std::string> clock = vell::GetNonEmptyEnv("VELLARION_AUDIO_CLOCK")) {
        const std::string_view value(*clock);
        // Only "virtual" and "real" are accepted, and the real clock is the default.
        if (value == "virtual")
            settings.virtualClock = true;
        else if (value != "real")
            return BadSetting("VELLARION_AUDIO_CLOCK");
    }
    if (const std::optional<std::string> input = vell::GetNonEmptyEnv("VELLARION_AUDIO_INPUT")) {
        const std::string_view value(*input);
        if (value == "silence") {
            settings.input = DeviceSettings::Input::kSilence;
        } else if (value == "tone") {
            settings.input = DeviceSettings::Input::kTone;
        } else if (value.rfind("tone:", 0) == 0) {
            settings.input = DeviceSettings::Input::kTone;
            char* end = nullptr;
            const std::string number(value.substr(5));
            // The frequency must parse completely and lie strictly between 0 and half the device
            // rate. "tone:440" passes; "tone:" and "tone:440Hz" fail.
            settings.toneHz = std::strtod(number.c_str(), &end);
            if (end == number.c_str() || *end != '\0' ||
                !(settings.toneHz > 0 && settings.toneHz < kDeviceSampleRate / 2.0))
                return BadSetting("VELLARION_AUDIO_INPUT");
        } else if (value.rfind("file:", 0) == 0 && value.size() > 5) {
            settings.input = DeviceSettings::Input::kFile;
            settings.inputFile = std::string(value.substr(5));
        } else {
            return BadSetting("VELLARION_AUDIO_INPUT");
        }
    }
    return settings;
}

platform::corefoundation::Clock& DeviceClock() {
    // Settings are read once, on the first call, and the clock chosen then is kept for the rest of
    // the program. Invalid settings fall back to the real clock rather than failing.
    static platform::corefoundation::Clock* clock = [] {
        Result<DeviceSettings> settings = SettingsFromEnvironment();
        if (settings && settings->virtualClock) {
            static platform::corefoundation::VirtualClock virtualClock;
            return static_cast<platform::corefoundation::Clock*>(&virtualClock);
        }
        return &platform::corefoundation::RealClock();
    }();
    return *clock;
}

Result<std::unique_ptr<OutputDevice>> OpenOutputDevice(const DeviceSettings& settings,
                                                       platform::corefoundation::Clock& clock) {
    // Each case either builds its sink or returns the opening error, and every sink is then
    // wrapped in a MixingDevice.
    std::unique_ptr<Sink> sink;
    switch (settings.output) {
    case DeviceSettings::Output::kNull:
        sink = std::make_unique<NullSink>();
        break;
    case DeviceSettings::Output::kCapture: {
        auto capture = std::make_unique<CaptureSink>();
        VELL_RETURN_IF_ERROR(capture->Open(settings.capturePath));
        sink = std::move(capture);
        break;
    }
    case DeviceSettings::Output::kAlsa: {
        Result<std::unique_ptr<AlsaSink>> alsa = AlsaSink::Open(settings.alsaDevice);
        if (!alsa)
            return alsa.status();
        sink = std::make_unique<AlsaOutputSink>(std::move(*alsa));
        break;
    }
    case DeviceSettings::Output::kWaveOut: {
        Result<std::unique_ptr<WaveOutSink>> waveOut = WaveOutSink::Open(settings.waveOutDevice);
        if (!waveOut)
            return waveOut.status();
        sink = std::make_unique<WaveOutOutputSink>(std::move(*waveOut));
        break;
    }
    }
    return std::unique_ptr<OutputDevice>(std::make_unique<MixingDevice>(std::move(sink), clock));
}

Result<OutputDevice*> SharedOutputDevice() {
    static std::mutex mutex;
    static std::unique_ptr<OutputDevice> device;
    std::lock_guard lock(mutex);
    // A failed open leaves device empty, so a later call tries again. Once the device is open,
    // every caller shares it.
    if (!device) {
        Result<DeviceSettings> settings = SettingsFromEnvironment();
        if (!settings)
            return settings.status();
        Result<std::unique_ptr<OutputDevice>> opened = OpenOutputDevice(*settings, DeviceClock());
        if (!opened)
            return opened.status();
        device = std::move(*opened);
    }
    return device.get();
}

std::vector<InputDeviceInfo> ListInputDevices(const DeviceSettings& settings) {
    // The configured input is listed first, then silence and tone unless one of them is already
    // listed. A tone setting gives Tone, Silence; a file setting gives File, Silence, Tone.
    std::vector<InputDeviceInfo> devices{DescribeInput(settings, settings.input)};
    for (const DeviceSettings::Input always :
         {DeviceSettings::Input::kSilence, DeviceSettings::Input::kTone}) {
        if (always != settings.input)
            devices.push_back(DescribeInput(settings, always));
    }
    return devices;
}

Result<std::unique_ptr<InputDevice>> OpenInputDevice(const DeviceSettings& settings, uint16_t channels,
                                                     uint32_t sampleRate) {
    return OpenInputDevice(settings, UIDOf(settings.input), channels, sampleRate);
}

Result<std::unique_ptr<InputDevice>> OpenInputDevice(const DeviceSettings& settings, std::string_view uid,
                                                     uint16_t channels, uint32_t sampleRate) {
    // Only mono or stereo is accepted, with a rate from 1 to kMaxInputSampleRate.
    if ((channels != 1 && channels != 2) || sampleRate == 0 || sampleRate > kMaxInputSampleRate)
        return Status(err::kParamError);
    if (uid == kSilenceUID)
        return std::unique_ptr<InputDevice>(std::make_unique<SilenceInput>(channels, sampleRate));
    if (uid == kToneUID)
        return std::unique_ptr<InputDevice>(
            std::make_unique<ToneInput>(channels, sampleRate, settings.toneHz));
    // The file uid is accepted only when the settings choose file input, because only then is
    // inputFile set from the environment.
    if (uid == kFileUID && settings.input == DeviceSettings::Input::kFile)
        return FileInput::Open(settings.inputFile, channels, sampleRate);
    return Status(err::kParamError, "There is no input device " + std::string(uid) + ".");
}

bool IsRecordableLinearPcm(const AudioStreamDescription& format) {
    const uint32_t bits = format.bitsPerChannel;
    // Accepts integer linear PCM of 8, 16, 24 or 32 bits, mono or stereo, at a whole-number rate
    // within range. A rate of 44100.5 fails the floor test.
    return format.formatID == kLinearPCMFormat && (format.formatFlags & kFormatFlagIsFloat) == 0 &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           (format.channelsPerFrame == 1 || format.channelsPerFrame == 2) && format.sampleRate >= 1 &&
           format.sampleRate <= kMaxInputSampleRate && std::floor(format.sampleRate) == format.sampleRate;
}

uint64_t FramesDue(platform::corefoundation::Clock& clock, double start) {
    const double elapsed = clock.Now() - start;
    // Returns zero when start is at or after the current time. After 0.25 s at a rate of 44100 it
    // returns 11025 frames.
    return elapsed > 0 ? uint64_t(elapsed * kDeviceSampleRate) : 0;
}

} // namespace vell::audio
