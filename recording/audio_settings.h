// What a recording needs to know: the audio file type, the data format of the recorded audio and the
// input device. The settings keep the derived fields of the format consistent when the rate, the sample
// size or the channel count changes, and turn themselves into the recording configuration text and
// back.
#pragma once

#include "media/audio/stream_description.h"
#include "recording/unknown.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vell::recording {

// The sample rates a recording takes; a rate set in between goes up to the next of them.
inline constexpr std::array<double, 7> kStandardSampleRates{8000, 11025, 16000, 22050, 32000, 44100, 48000};

class ICoreAudioSettings : public IUnknown {
public:
    static constexpr InterfaceID kIID = InterfaceID::Parse("04FF533B-2192-48B7-A7EB-2FC92A24B12F");

    // *out := the description to record with (GetStreamDescription below).
    virtual int32_t GetStreamDescription(audio::AudioStreamDescription* out) = 0;
    // Stores all nine fields as they are.
    virtual int32_t SetStreamDescription(const audio::AudioStreamDescription& description) = 0;
    virtual int32_t GetSampleRate(double* out) = 0;
    virtual int32_t SetSampleRate(double rate) = 0;
    // Bits per channel.
    virtual int32_t GetSampleSize(uint32_t* out) = 0;
    virtual int32_t SetSampleSize(uint32_t bits) = 0;
    // The audio file type, stored as it is.
    virtual int32_t GetFileFormat(FourCC* out) = 0;
    virtual int32_t SetFileFormat(FourCC fileType) = 0;
    // The format identifier, stored as it is: the derived fields stay as they are.
    virtual int32_t GetCompression(FourCC* out) = 0;
    virtual int32_t SetCompression(FourCC format) = 0;
    virtual int32_t GetChannels(uint32_t* out) = 0;
    virtual int32_t SetChannels(int32_t channels) = 0;
    // The recording configuration text of the settings, and the settings of such a text.
    virtual int32_t ToXML(std::string* out) = 0;
    virtual int32_t FromXML(const char* text) = 0;
    // The input device's UID.
    virtual int32_t GetInputDeviceUID(std::string* out) = 0;
    virtual int32_t SetInputDeviceUID(const char* uid) = 0;
    // A new settings object with these values, and these values from another object.
    virtual int32_t Clone(ICoreAudioSettings** out) = 0;
    virtual int32_t CopyFrom(ICoreAudioSettings* source) = 0;
    // The system's default input device becomes the input device.
    virtual int32_t UseDefaultInputDevice() = 0;
};

class CCoreAudioSettings final : public RefCounted<ICoreAudioSettings> {
public:
    // The defaults: file type "WAVE"; 44100 Hz, "lpcm", flags 14, 4 bytes per packet, 1 frame per packet,
    // 4 bytes per frame, 2 channels, 16 bits; no input device.
    CCoreAudioSettings();

    // The description of the stored rate, format and channels, laid out for the format (linear PCM
    // big-endian in an AIFF or AIFC file, little-endian otherwise) and completed by the audio system. It
    // is handed out whatever the completion answered; the answer is the completion's status, mapped.
    int32_t GetStreamDescription(audio::AudioStreamDescription* out) override;
    int32_t SetStreamDescription(const audio::AudioStreamDescription& description) override;
    int32_t GetSampleRate(double* out) override;
    // The first of 8000, 11025, 16000, 22050, 32000, 44100 and 48000 Hz above rate - 1; a negative rate,
    // or one of 48001 or more, answers err::kComInvalidArgument and changes nothing.
    int32_t SetSampleRate(double rate) override;
    int32_t GetSampleSize(uint32_t* out) override;
    // Rounded up to 8, 16, 24 or 32; above 32 answers err::kComInvalidArgument and changes nothing.
    int32_t SetSampleSize(uint32_t bits) override;
    int32_t GetFileFormat(FourCC* out) override;
    int32_t SetFileFormat(FourCC fileType) override;
    int32_t GetCompression(FourCC* out) override;
    int32_t SetCompression(FourCC format) override;
    int32_t GetChannels(uint32_t* out) override;
    // 1 or 2; anything else answers err::kComInvalidArgument and changes nothing.
    int32_t SetChannels(int32_t channels) override;
    // Without an input device err::kComUnexpected. The device's name is looked up for the text; when
    // that fails the text is still written, with an empty name, and the answer is the look-up's status.
    int32_t ToXML(std::string* out) override;
    // Applies the elements of the text in order through the setters (the device must exist); the first
    // failure stops it, and what was applied before stays applied.
    int32_t FromXML(const char* text) override;
    // Without an input device err::kComUnexpected.
    int32_t GetInputDeviceUID(std::string* out) override;
    int32_t SetInputDeviceUID(const char* uid) override;
    // Both copy through the source's getters and the target's setters: rate, size, file type, format,
    // channels, device; the first failure ends the copy and is the answer.
    int32_t Clone(ICoreAudioSettings** out) override;
    int32_t CopyFrom(ICoreAudioSettings* source) override;
    // Answers the mapped success, or the look-up's failure.
    int32_t UseDefaultInputDevice() override;

private:
    // Derives the flags, bytes per packet, frames per packet and bytes per frame from the format, the
    // channels and the bits. err::kComNotImplemented for "ac-3", which it leaves as it is.
    int32_t RecomputeDerivedFields();

    audio::AudioStreamDescription description_;
    FourCC fileType_ = audio::kWAVEFileType;
    std::optional<std::string> inputDeviceUID_;
};

// A new settings object with the defaults and the system's default input device, with one reference
// for the caller. When the default device cannot be had, the object is released and the look-up's
// status is the answer.
int32_t CreateCoreAudioSettings(ICoreAudioSettings** out);

} // namespace vell::recording
