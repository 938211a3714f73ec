// The sound devices. There is no sound card on the build machines, so playback and recording run
// against devices chosen by settings in the environment (the agent inherits them):
//
//   VELLARION_AUDIO_OUTPUT  "null" (default without a sound card): plays into nothing, in time;
//                           "capture:PATH": writes a 16-bit stereo 44100 Hz WAVE of all that is played
//                           (PATH is made anew when the process first plays);
//                           "alsa" or "alsa:DEVICE": an ALSA device (default when a card exists);
//                           "waveout" or "waveout:NUMBER": the system's waveOut device or the one of
//                           that number (Windows; default when there is a device and no ALSA card).
//   VELLARION_AUDIO_CLOCK   "real" (default) or "virtual": the virtual clock jumps ahead whenever
//                           someone waits on it, so sounds play as fast as they render (clock.h).
//   VELLARION_AUDIO_INPUT   "silence" (default), "tone" or "tone:HZ" (a sine at half scale, 440 Hz by
//                           default), or "file:PATH" (any sound the framework opens, then silence):
//                           the default input device. The silence and the tone are always there too.
//
// Output: the device takes interleaved signed 16-bit stereo frames at 44100 Hz from any number of
// streams. A stream starts at the device's present moment (by the clock) and its frames follow one
// another; streams that overlap are mixed, and the sum saturates. The device hands the mix on as far as
// every open stream has written.
//
// Input: a device delivers frames on demand (Read); the input queue paces its reads by the clock
// (FramesDue). An input has 1 or 2 channels and the rate it was opened with (44100 Hz unless asked
// otherwise): a file is rendered at that rate, the tone computed at it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "media/audio/stream_description.h"
#include "platform/corefoundation/clock.h"

namespace vell::audio {

inline constexpr uint32_t kDeviceSampleRate = 44100;
inline constexpr uint16_t kOutputChannels = 2;

struct DeviceSettings {
    enum class Output { kNull, kCapture, kAlsa, kWaveOut };
    enum class Input { kSilence, kTone, kFile };
    Output output = Output::kNull;
    std::string capturePath;
    std::string alsaDevice = "default";
    std::optional<uint32_t> waveOutDevice; // none: the system's default device
    bool virtualClock = false;
    Input input = Input::kSilence;
    double toneHz = 440;
    std::string inputFile;
};

// The settings of the environment; a malformed value is reported (code -50 with the variable's name)
// and the default kept.
vell::Result<DeviceSettings> SettingsFromEnvironment();

// The process's clock, chosen by the settings at first use.
platform::corefoundation::Clock& DeviceClock();

class OutputDevice {
public:
    class Stream {
    public:
        virtual ~Stream() = default; // ends the stream: its frames are final
        // Queues frames (interleaved stereo) after those written before.
        virtual vell::Status Write(std::span<const int16_t> frames) = 0;
        // Device frames since the device's start at which the stream began.
        virtual uint64_t StartFrame() const = 0;
    };

    virtual ~OutputDevice() = default;
    virtual std::unique_ptr<Stream> OpenStream() = 0;
    // Frames handed on to the sink so far.
    virtual uint64_t FramesEmitted() const = 0;
};

// The process's output device, opened from the settings at first use; -200 when it cannot be opened.
vell::Result<OutputDevice*> SharedOutputDevice();
// A device of its own (tests).
vell::Result<std::unique_ptr<OutputDevice>> OpenOutputDevice(const DeviceSettings& settings,
                                                             platform::corefoundation::Clock& clock);

class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual uint32_t SampleRate() const = 0;
    virtual uint16_t Channels() const = 0;
    // Fills `frames` (interleaved 16-bit) with the next frames and answers how many of them the input
    // gave before its end; a finite input gives silence after it.
    virtual vell::Result<size_t> Read(std::span<int16_t> frames) = 0;
    // Whether the input ends (a file); the silence and the tone go on for ever.
    virtual bool IsFinite() const { return false; }
    // Whether a finite input has given its last frame.
    virtual bool AtEnd() const { return false; }
};

// The highest rate an input is opened at.
inline constexpr uint32_t kMaxInputSampleRate = 192000;

// Whether the description is integer linear PCM of 8, 16, 24 or 32 bits, 1 or 2 channels, at a whole
// rate up to kMaxInputSampleRate Hz: what an input records and an audio file is written in.
bool IsRecordableLinearPcm(const AudioStreamDescription& format);

// An input device as the system lists it: a stable identifier (its UID), a name to show, and the
// formats it can record in.
struct InputDeviceInfo {
    std::string uid;
    std::string name;
    std::vector<uint32_t> sampleRates; // Hz, ascending
    std::vector<uint16_t> channelCounts;
    std::vector<uint16_t> bitDepths; // of the linear PCM it can deliver
};

// The input devices of the settings, the default input first: the configured input ("vellarion:file",
// "vellarion:tone" or "vellarion:silence"), then the silence and the tone when they are not it.
std::vector<InputDeviceInfo> ListInputDevices(const DeviceSettings& settings);

// The default input device of the settings with 1 or 2 channels at a rate from 1 to
// kMaxInputSampleRate Hz (-50 otherwise; a file that cannot be opened passes the framework's code).
vell::Result<std::unique_ptr<InputDevice>> OpenInputDevice(const DeviceSettings& settings, uint16_t channels,
                                                           uint32_t sampleRate = kDeviceSampleRate);
// The listed device of that UID; -50 when none has it.
vell::Result<std::unique_ptr<InputDevice>>
OpenInputDevice(const DeviceSettings& settings, std::string_view uid, uint16_t channels, uint32_t sampleRate);

// Frames due between `start` and now on the clock, at the device rate.
uint64_t FramesDue(platform::corefoundation::Clock& clock, double start);

} // namespace vell::audio
