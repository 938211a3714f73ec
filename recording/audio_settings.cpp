/*
 * Holds the settings of one recording as a stored stream description, a file type and an optional
 * input device UID, and keeps the description's derived fields in step through
 * RecomputeDerivedFields, which the rate, size and channel setters call after storing their value.
 * GetStreamDescription does not hand out the stored description: it builds a new one from the
 * stored values, laid out for the file type. The configuration text is written from the stored
 * values and read back element by element through the same setters. Copies go through getters and
 * setters, so every path gets the same snapping and checks.
 */
#include "recording/audio_settings.h"

#include "recording/configuration_text.h"
#include "recording/input_devices.h"

#include <array>
#include <optional>

namespace vell::recording {
namespace {

// The flags that RecomputeDerivedFields stores for linear PCM, and that GetStreamDescription hands
// out for linear PCM in an AIFF or AIFC file.
constexpr uint32_t kSignedBigEndianPacked =
    audio::kFormatFlagIsSignedInteger | audio::kFormatFlagIsBigEndian | audio::kFormatFlagIsPacked;
// The little-endian variant, handed out by GetStreamDescription for linear PCM in any other file
// type; RecomputeDerivedFields does not store it.
constexpr uint32_t kSignedLittleEndianPacked = audio::kFormatFlagIsSignedInteger | audio::kFormatFlagIsPacked;

// The setter's answer for a value that scanned; err::kComFail for one that did not.
template <class Value, class Setter>
int32_t SetScanned(const std::optional<Value>& value, Setter set) {
    return value ? set(*value) : err::kComFail;
}

// One element of a configuration text applied to the settings.
int32_t ApplyElement(ICoreAudioSettings& s, ConfigurationElement element, const std::string& text) {
    switch (element) {
    // The device's number is looked up only to prove that the UID names a present device. An
    // unknown UID answers the look-up's failure and leaves the stored UID as it was.
    case ConfigurationElement::kInputDeviceID: {
        uint32_t device = 0;
        if (const int32_t status = DeviceIDForUID(text.c_str(), &device); !Succeeded(status))
            return status;
        return s.SetInputDeviceUID(text.c_str());
    }
    // The name is not applied: the device is picked by its UID alone.
    case ConfigurationElement::kInputDeviceName:
        return err::kNoError;
    // Both identifiers are scanned as hexadecimal text. Text that does not scan answers
    // err::kComFail before any setter runs.
    case ConfigurationElement::kFileFormatID:
        return SetScanned(ScanHexFourCC(text), [&](FourCC type) { return s.SetFileFormat(type); });
    case ConfigurationElement::kAudioCompressionID:
        return SetScanned(ScanHexFourCC(text), [&](FourCC format) { return s.SetCompression(format); });
    case ConfigurationElement::kSampleRate:
        return SetScanned(ScanDecimal(text), [&](double rate) { return s.SetSampleRate(rate); });
    case ConfigurationElement::kSampleSize:
        return SetScanned(ScanUnsigned(text), [&](uint32_t bits) { return s.SetSampleSize(bits); });
    // The scanned count is converted to int32_t, and SetChannels then accepts only 1 or 2.
    case ConfigurationElement::kNumberOfChannels:
        return SetScanned(ScanUnsigned(text),
                          [&](uint32_t channels) { return s.SetChannels(int32_t(channels)); });
    }
    // Reached only for a value outside the enumerators handled above.
    return err::kComFail;
}

// The values of `source` through its getters into `target` through its setters.
int32_t CopySettings(ICoreAudioSettings& source, ICoreAudioSettings& target) {
    double rate = 0;
    uint32_t bits = 0;
    FourCC fileType;
    FourCC format;
    uint32_t channels = 0;
    std::string uid;
    int32_t status = err::kNoError;
    // Runs each operation only while every earlier one succeeded. The first failure is kept as the
    // answer, later getters and setters are skipped, and values already set on the target stay.
    const auto step = [&status](auto&& operation) {
        if (Succeeded(status))
            status = operation();
    };
    step([&] { return source.GetSampleRate(&rate); });
    step([&] { return target.SetSampleRate(rate); });
    step([&] { return source.GetSampleSize(&bits); });
    step([&] { return target.SetSampleSize(bits); });
    step([&] { return source.GetFileFormat(&fileType); });
    step([&] { return target.SetFileFormat(fileType); });
    // The target's SetCompression derives nothing. The copied format reaches the target's derived
    // fields only at the SetChannels step after it.
    step([&] { return source.GetCompression(&format); });
    step([&] { return target.SetCompression(format); });
    step([&] { return source.GetChannels(&channels); });
    step([&] { return target.SetChannels(int32_t(channels)); });
    // A source without an input device fails here, after the five format values have already
    // reached the target.
    step([&] { return source.GetInputDeviceUID(&uid); });
    step([&] { return target.SetInputDeviceUID(uid.c_str()); });
    return status;
}

template <class T>
int32_t HandOut(T* out, const T& value) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    *out = value;
    return err::kNoError;
}

} // namespace

// Linear PCM, 16 bits, 2 channels at 44100 Hz: 2 * 16 / 8 = 4 bytes per frame and per packet, as
// RecomputeDerivedFields would give. The file type comes from its member initializer, and no input
// device is set until UseDefaultInputDevice.
CCoreAudioSettings::CCoreAudioSettings() {
    description_.sampleRate = 44100;
    description_.formatID = audio::kLinearPCMFormat;
    description_.formatFlags = kSignedBigEndianPacked;
    description_.bytesPerPacket = 4;
    description_.framesPerPacket = 1;
    description_.bytesPerFrame = 4;
    description_.channelsPerFrame = 2;
    description_.bitsPerChannel = 16;
}

int32_t CCoreAudioSettings::GetStreamDescription(audio::AudioStreamDescription* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    // Only the rate, the format and the channel count come from the stored description. The flags
    // and sizes are laid out below for the format and the file type.
    audio::AudioStreamDescription description;
    description.sampleRate = description_.sampleRate;
    description.formatID = description_.formatID;
    description.channelsPerFrame = description_.channelsPerFrame;
    const FourCC format = description_.formatID;
    if (format == audio::kALawFormat || format == audio::kAppleIMA4Format || format == audio::kULawFormat) {
        // For these formats only the bit depth is carried over. For IMA 4:1 it is 0 after
        // RecomputeDerivedFields has run.
        description.bitsPerChannel = description_.bitsPerChannel;
    } else if (format == audio::kLinearPCMFormat) {
        description.bitsPerChannel = description_.bitsPerChannel;
        // The division comes first: 1 channel of 24 bits gives 1 * 3 = 3 bytes per frame, and 2
        // channels of 16 bits give 4.
        description.bytesPerFrame = description.channelsPerFrame * (description.bitsPerChannel / 8);
        description.bytesPerPacket = description.bytesPerFrame;
        description.framesPerPacket = 1;
        const bool aiff = fileType_ == audio::kAIFFFileType || fileType_ == audio::kAIFCFileType;
        // The endianness follows the file type, not the stored flags, which RecomputeDerivedFields
        // sets to the big-endian variant for linear PCM.
        description.formatFlags = aiff ? kSignedBigEndianPacked : kSignedLittleEndianPacked;
    }
    // The description is written out before the status is checked, so a caller gets it together
    // with a mapped failure.
    const Status status = audio::CompleteStreamDescription(description);
    *out = description;
    return MapPlatformStatus(status.code());
}

int32_t CCoreAudioSettings::SetStreamDescription(const audio::AudioStreamDescription& description) {
    description_ = description;
    return err::kNoError;
}

int32_t CCoreAudioSettings::GetSampleRate(double* out) {
    return HandOut(out, description_.sampleRate);
}

// Takes the first standard rate above rate - 1, so a fraction above a standard rounds down. For
// example, 44100.5 gives 44100, while 44101 gives 48000 and 0 gives 8000. No entry is above 48000,
// so 48001 falls through and is refused.
int32_t CCoreAudioSettings::SetSampleRate(double rate) {
    if (rate < 0)
        return err::kComInvalidArgument;
    for (const double standard : kStandardSampleRates) {
        if (standard > rate - 1) {
            description_.sampleRate = standard;
            return RecomputeDerivedFields();
        }
    }
    return err::kComInvalidArgument;
}

int32_t CCoreAudioSettings::GetSampleSize(uint32_t* out) {
    return HandOut(out, description_.bitsPerChannel);
}

int32_t CCoreAudioSettings::SetSampleSize(uint32_t bits) {
    if (bits > 32)
        return err::kComInvalidArgument;
    // Rounds up to the next supported width: 0 gives 8, 9 gives 16 and 17 gives 24.
    description_.bitsPerChannel = bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
    return RecomputeDerivedFields();
}

int32_t CCoreAudioSettings::GetFileFormat(FourCC* out) {
    return HandOut(out, fileType_);
}

int32_t CCoreAudioSettings::SetFileFormat(FourCC fileType) {
    // Stored without a check and without rederiving. The file type only matters where
    // GetStreamDescription lays out linear PCM.
    fileType_ = fileType;
    return err::kNoError;
}

int32_t CCoreAudioSettings::GetCompression(FourCC* out) {
    return HandOut(out, description_.formatID);
}

int32_t CCoreAudioSettings::SetCompression(FourCC format) {
    // Nothing is derived here. The new format reaches the derived fields at the next rate, size or
    // channel setter.
    description_.formatID = format;
    return err::kNoError;
}

int32_t CCoreAudioSettings::GetChannels(uint32_t* out) {
    return HandOut(out, description_.channelsPerFrame);
}

int32_t CCoreAudioSettings::SetChannels(int32_t channels) {
    if (channels != 1 && channels != 2)
        return err::kComInvalidArgument;
    description_.channelsPerFrame = uint32_t(channels);
    return RecomputeDerivedFields();
}

int32_t CCoreAudioSettings::RecomputeDerivedFields() {
    audio::AudioStreamDescription& d = description_;
    // Computed before the format is checked, and only the last branch uses it. For example, 2
    // channels of 16 bits give 4 bytes.
    const uint32_t frameBytes = d.channelsPerFrame * d.bitsPerChannel / 8;
    // The calling setter has already stored its value. With this format the new rate, size or
    // channel count stays, while the caller gets err::kComNotImplemented.
    if (d.formatID == audio::kAC3Format)
        return err::kComNotImplemented;
    if (d.formatID == audio::kAppleIMA4Format) {
        d.formatFlags = 0;
        // 34 bytes per channel per packet of 64 frames, so 68 for stereo. The bit depth becomes 0,
        // which ToXML then writes as the sample size.
        d.bytesPerPacket = 34 * d.channelsPerFrame;
        d.framesPerPacket = 64;
        d.bytesPerFrame = 0;
        d.bitsPerChannel = 0;
    } else if (d.formatID == audio::kMPEG4AACFormat) {
        // Bytes per packet and per frame stay 0, each packet is 1024 frames, and the bit depth
        // becomes 0 as for IMA 4:1.
        d.formatFlags = audio::kMPEG4ObjectAACLowComplexity;
        d.bytesPerPacket = 0;
        d.framesPerPacket = 1024;
        d.bytesPerFrame = 0;
        d.bitsPerChannel = 0;
    } else {
        // Any other format gets flags 0 and one frame of frameBytes per packet.
        d.formatFlags = d.formatID == audio::kLinearPCMFormat ? kSignedBigEndianPacked : 0;
        d.bytesPerPacket = frameBytes;
        d.framesPerPacket = 1;
        d.bytesPerFrame = frameBytes;
    }
    return err::kNoError;
}

int32_t CCoreAudioSettings::ToXML(std::string* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    if (!inputDeviceUID_)
        return err::kComUnexpected;
    RecordingConfiguration configuration;
    configuration.inputDeviceID = *inputDeviceUID_;
    uint32_t device = 0;
    // The name look-up is skipped after a failed UID look-up. Whichever look-up fails first gives
    // the status that ends up as the answer.
    int32_t status = DeviceIDForUID(inputDeviceUID_->c_str(), &device);
    if (Succeeded(status))
        status = DeviceNameForID(device, &configuration.inputDeviceName);
    if (!Succeeded(status))
        configuration.inputDeviceName.clear();
    configuration.fileFormat = fileType_;
    // These come from the stored fields, not from GetStreamDescription, so IMA 4:1 and AAC write a
    // sample size of 0.
    configuration.compression = description_.formatID;
    configuration.sampleRate = description_.sampleRate;
    configuration.sampleSize = description_.bitsPerChannel;
    configuration.channels = description_.channelsPerFrame;
    *out = WriteConfigurationText(configuration);
    return status;
}

int32_t CCoreAudioSettings::FromXML(const char* text) {
    // The callback runs ApplyElement on this object, so each element goes through the same checks
    // as a direct setter call.
    return ReadConfigurationText(text, [this](ConfigurationElement element, const std::string& value) {
        return ApplyElement(*this, element, value);
    });
}

int32_t CCoreAudioSettings::GetInputDeviceUID(std::string* out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    if (!inputDeviceUID_)
        return err::kComUnexpected;
    *out = *inputDeviceUID_;
    return err::kNoError;
}

int32_t CCoreAudioSettings::SetInputDeviceUID(const char* uid) {
    if (uid == nullptr)
        return err::kComInvalidArgument;
    // Unlike the input-device-id element of FromXML, no look-up checks that the device exists.
    inputDeviceUID_ = uid;
    return err::kNoError;
}

int32_t CCoreAudioSettings::Clone(ICoreAudioSettings** out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    *out = nullptr;
    RefPtr<ICoreAudioSettings> clone;
    // The clone starts with the defaults and the default input device. When that device cannot be
    // had, Clone ends with the look-up's status.
    if (const int32_t status = CreateCoreAudioSettings(clone.Receive()); !Succeeded(status))
        return status;
    const int32_t status = CopySettings(*this, *clone);
    // Only on success is the clone detached to the caller.
    if (Succeeded(status))
        *out = clone.Detach();
    return status;
}

int32_t CCoreAudioSettings::CopyFrom(ICoreAudioSettings* source) {
    if (source == nullptr)
        return err::kComInvalidArgument;
    return CopySettings(*source, *this);
}

int32_t CCoreAudioSettings::UseDefaultInputDevice() {
    std::string uid;
    const int32_t status = DefaultInputDeviceUID(&uid);
    // The stored UID changes only on success, so a failed look-up keeps the previous device.
    if (Succeeded(status))
        inputDeviceUID_ = std::move(uid);
    return status;
}

int32_t CreateCoreAudioSettings(ICoreAudioSettings** out) {
    // The callback runs on the new object before it is handed out, and its status decides whether
    // the caller gets it.
    return CreateObject<CCoreAudioSettings>(
        out, [](CCoreAudioSettings& settings) { return settings.UseDefaultInputDevice(); });
}

} // namespace vell::recording
