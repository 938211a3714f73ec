/*
 * Tests the recording settings against a fake set of input devices, which the fixture installs
 * before it creates its settings object with CreateCoreAudioSettings. The tests drive the public
 * setters and read the results back in three ways: through the plain getters, through
 * GetStreamDescription, which lays the format out for recording, or through the configuration
 * text. They pin the snapping of rates and sizes, the derived format fields, reading and writing
 * the text, copying, and the lack of an input device. Several answers are a mapped platform
 * status, so they are compared with kMappedNoError or MapPlatformStatus rather than err::kNoError.
 */
#include "recording/audio_settings.h"

#include "recording/engine_status.h"
#include "recording/testing/fake_input_devices.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::recording {
namespace {

using testing::ScopedInputDevices;

class AudioSettings : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp ends the test before its body runs, so every body can rely on
    // settings_.
    void SetUp() override { ASSERT_EQ(CreateCoreAudioSettings(settings_.Receive()), err::kNoError); }

    std::string Text() {
        std::string text;
        // ToXML answers the name look-up's mapped status, not err::kNoError, so only success is
        // checked.
        EXPECT_TRUE(Succeeded(settings_->ToXML(&text)));
        return text;
    }
    audio::AudioStreamDescription Stored() {
        // The stored description, read back through a copy of it.
        audio::AudioStreamDescription description;
        // The getters show the stored values. GetStreamDescription would show completed ones
        // instead, which differ for the law format's bit depth below.
        double rate = 0;
        EXPECT_EQ(settings_->GetSampleRate(&rate), err::kNoError);
        description.sampleRate = rate;
        EXPECT_EQ(settings_->GetCompression(&description.formatID), err::kNoError);
        EXPECT_EQ(settings_->GetChannels(&description.channelsPerFrame), err::kNoError);
        EXPECT_EQ(settings_->GetSampleSize(&description.bitsPerChannel), err::kNoError);
        return description;
    }

    // Declared before settings_, so the fake devices exist when SetUp creates the settings and are
    // removed only after settings_ is released. The defaults' text shows built-in as the default
    // device here.
    ScopedInputDevices devices_{{{7, "built-in", "Built-in Input"}, {9, "usb-2", "USB Microphone"}}};
    RefPtr<ICoreAudioSettings> settings_;
};

TEST_F(AudioSettings, DefaultsAndTheirText) {
    // Each identifier is written as eight hexadecimal digits, and the device's name comes from the
    // device list, not from the settings.
    EXPECT_EQ(Text(), "<recording-configuration>\n"
                      "  <input-device-id>built-in</input-device-id>\n"
                      "  <input-device-name>Built-in Input</input-device-name>\n"
                      "  <file-format-id>57415645</file-format-id>\n"
                      "  <audio-compression-id>6c70636d</audio-compression-id>\n"
                      "  <sample-rate>44100</sample-rate>\n"
                      "  <sample-size>16</sample-size>\n"
                      "  <number-of-channels>2</number-of-channels>\n"
                      "</recording-configuration>");
    std::string text;
    // The answer is the name look-up's status, mapped, which ToXML passes on.
    EXPECT_EQ(settings_->ToXML(&text), kMappedNoError);
}

TEST_F(AudioSettings, SettersSnapToTheSupportedValues) {
    struct RateCase {
        double rate;
        int32_t answer;
        double stored;
    };
    // Traced through the first standard above rate - 1: 44101 - 1 = 44100 is not above 44100, so
    // 48000 is taken. 8001 gives 11025, and 0 gives 8000 because 8000 > -1. 48001 finds no
    // standard above 48000.
    for (const RateCase& c :
         {RateCase{44100.5, 0, 44100}, RateCase{44101, 0, 48000}, RateCase{48000.9, 0, 48000},
          RateCase{8000.5, 0, 8000}, RateCase{8001, 0, 11025}, RateCase{0, 0, 8000},
          RateCase{48001, err::kComInvalidArgument, 22050}, RateCase{-1, err::kComInvalidArgument, 22050}}) {
        // Each case starts from 22050, so a refused rate shows as the stored value staying 22050.
        ASSERT_EQ(settings_->SetSampleRate(22050), err::kNoError);
        EXPECT_EQ(settings_->SetSampleRate(c.rate), c.answer) << c.rate;
        EXPECT_EQ(Stored().sampleRate, c.stored) << c.rate;
    }
    struct SizeCase {
        uint32_t bits;
        int32_t answer;
        uint32_t stored;
    };
    for (const SizeCase& c : {SizeCase{0, 0, 8}, SizeCase{9, 0, 16}, SizeCase{17, 0, 24}, SizeCase{32, 0, 32},
                              SizeCase{33, err::kComInvalidArgument, 16}}) {
        // Each case starts from 16 bits, so the refused 33 shows as 16.
        ASSERT_EQ(settings_->SetSampleSize(16), err::kNoError);
        EXPECT_EQ(settings_->SetSampleSize(c.bits), c.answer) << c.bits;
        EXPECT_EQ(Stored().bitsPerChannel, c.stored) << c.bits;
    }
    // None of these changes the default count of 2.
    for (int32_t channels : {0, 3, -1}) {
        EXPECT_EQ(settings_->SetChannels(channels), err::kComInvalidArgument) << channels;
        EXPECT_EQ(Stored().channelsPerFrame, 2u);
    }
    EXPECT_EQ(settings_->SetChannels(1), err::kNoError);
    EXPECT_EQ(Stored().channelsPerFrame, 1u);
}

TEST_F(AudioSettings, DescribesTheFormatToRecordWith) {
    struct Case {
        FourCC fileType;
        FourCC format;
        int32_t channels;
        uint32_t bits; // asked for
        audio::AudioStreamDescription description;
    };
    const Case cases[] = {
        // IMA 4:1 and AAC have no bits per sample: the sample size becomes 0.
        {audio::kAIFCFileType,
         audio::kAppleIMA4Format,
         2,
         16,
         {44100, audio::kAppleIMA4Format, 0, 68, 64, 0, 2, 0, 0}},
        {audio::kWAVEFileType,
         audio::kMPEG4AACFormat,
         1,
         16,
         {44100, audio::kMPEG4AACFormat, 0, 0, 1024, 0, 1, 0, 0}},
        // Linear PCM is big-endian in AIFF and AIFC files, little-endian in any other.
        {audio::kAIFFFileType,
         audio::kLinearPCMFormat,
         2,
         16,
         {44100, audio::kLinearPCMFormat, 14, 4, 1, 4, 2, 16, 0}},
        {audio::kAIFCFileType,
         audio::kLinearPCMFormat,
         1,
         24,
         {44100, audio::kLinearPCMFormat, 14, 3, 1, 3, 1, 24, 0}},
        {audio::kWAVEFileType,
         audio::kLinearPCMFormat,
         2,
         16,
         {44100, audio::kLinearPCMFormat, 12, 4, 1, 4, 2, 16, 0}},
        {audio::kWAVEFileType, audio::kULawFormat, 2, 16, {44100, audio::kULawFormat, 0, 2, 1, 2, 2, 8, 0}},
    };
    // For IMA 4:1 in stereo the expectation is 34 * 2 = 68 bytes per packet of 64 frames. AIFC
    // linear PCM with 1 channel of 24 bits gives 3 bytes per frame and per packet.
    for (const Case& c : cases) {
        ASSERT_EQ(settings_->SetFileFormat(c.fileType), err::kNoError);
        // The format first: its change derives nothing until the size or the channels are set.
        ASSERT_EQ(settings_->SetCompression(c.format), err::kNoError);
        // The size is set before the channels, and both recompute, so the last recomputation sees
        // the requested format, size and channels.
        ASSERT_EQ(settings_->SetSampleSize(c.bits), err::kNoError);
        ASSERT_EQ(settings_->SetChannels(c.channels), err::kNoError);
        audio::AudioStreamDescription description;
        EXPECT_EQ(settings_->GetStreamDescription(&description), kMappedNoError);
        EXPECT_EQ(description, c.description) << c.fileType.Text() << " " << c.format.Text();
        // The stored bit depth matches the expected description except for the law format. There
        // the stored 16 stays, while the handed-out description reports the completed 8.
        EXPECT_EQ(Stored().bitsPerChannel,
                  c.format == audio::kULawFormat ? c.bits : c.description.bitsPerChannel);
    }
    // The last case left 16 bits stored, so the text shows 16. IMA 4:1 then sets the stored bit
    // depth to 0 at the next recomputation, and the text shows that.
    EXPECT_NE(Text().find("<sample-size>16</sample-size>"), std::string::npos);
    ASSERT_EQ(settings_->SetCompression(audio::kAppleIMA4Format), err::kNoError);
    ASSERT_EQ(settings_->SetChannels(2), err::kNoError);
    EXPECT_NE(Text().find("<sample-size>0</sample-size>"), std::string::npos);
}

TEST_F(AudioSettings, AC3KeepsTheNewValueButIsNotDerived) {
    // The format is stored unchecked; only the later recomputing setters answer
    // err::kComNotImplemented.
    ASSERT_EQ(settings_->SetCompression(audio::kAC3Format), err::kNoError);
    EXPECT_EQ(settings_->SetChannels(1), err::kComNotImplemented);
    EXPECT_EQ(settings_->SetSampleRate(22050), err::kComNotImplemented);
    // Both refused calls still changed the stored values.
    EXPECT_EQ(Stored().channelsPerFrame, 1u);
    EXPECT_EQ(Stored().sampleRate, 22050);
}

TEST_F(AudioSettings, HandsOutTheDescriptionOfAnUnknownFormatWithTheFailure) {
    // The setter accepts an identifier the completion rejects; the failure appears only in
    // GetStreamDescription.
    ASSERT_EQ(settings_->SetCompression(FourCC("Zzzz")), err::kNoError);
    audio::AudioStreamDescription description;
    EXPECT_EQ(settings_->GetStreamDescription(&description), MapPlatformStatus(err::kBadSoundFormat));
    // The stored rate, format and channels are handed out with the failure; every other field is
    // 0.
    EXPECT_EQ(description, (audio::AudioStreamDescription{44100, FourCC("Zzzz"), 0, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(settings_->GetStreamDescription(nullptr), err::kComInvalidArgument);
}

TEST_F(AudioSettings, TextRestoresEveryValue) {
    // The device, file type, rate, size and channels are moved off their defaults, so the round
    // trip shows each of those elements being read.
    ASSERT_EQ(settings_->SetInputDeviceUID("usb-2"), err::kNoError);
    ASSERT_EQ(settings_->SetFileFormat(audio::kAIFFFileType), err::kNoError);
    ASSERT_EQ(settings_->SetSampleRate(22050), err::kNoError);
    ASSERT_EQ(settings_->SetSampleSize(24), err::kNoError);
    ASSERT_EQ(settings_->SetChannels(1), err::kNoError);
    const std::string text = Text();

    RefPtr<ICoreAudioSettings> restored;
    ASSERT_EQ(CreateCoreAudioSettings(restored.Receive()), err::kNoError);
    // The restored object starts from the defaults and the default device. Reading the text must
    // bring it to the same values, and writing it again must give the same text.
    EXPECT_EQ(restored->FromXML(text.c_str()), err::kNoError);
    std::string again;
    EXPECT_EQ(restored->ToXML(&again), kMappedNoError);
    EXPECT_EQ(again, text);
    audio::AudioStreamDescription original, copy;
    // Both completions must give the same answer and hand out equal descriptions.
    EXPECT_EQ(settings_->GetStreamDescription(&original), restored->GetStreamDescription(&copy));
    EXPECT_EQ(copy, original);
}

TEST_F(AudioSettings, ReadsWhatTheTextHoldsAndStopsAtTheFirstFailure) {
    struct Case {
        const char* text;
        int32_t answer;
        double rate;     // afterwards; the rate before is 44100
        uint32_t bits;   // before: 16
        const char* uid; // before: "built-in"
    };
    // Element names match whatever their case, and unknown elements and the device name are
    // skipped even with markup inside. An empty value, a nested element, text that does not scan
    // and an unknown device answer err::kComFail. A prolog, a comment before the root, another
    // root name, an unclosed root and plain text are refused as a whole. In the stopping case, 24
    // bits apply, 3 channels are refused, and the rate 8000 after them is never read.
    const Case cases[] = {
        {"<Recording-Configuration><Sample-Rate>22050</Sample-Rate></Recording-Configuration>", 0, 22050, 16,
         "built-in"},
        {"<recording-configuration>\n  <colour>red</colour>\n  <sample-size>8</sample-size>\n"
         "  <input-device-name><b/></input-device-name>\n</recording-configuration>",
         0, 44100, 8, "built-in"},
        {"<recording-configuration/>", 0, 44100, 16, "built-in"},
        {"<recording-configuration><input-device-id>usb-2</input-device-id></recording-configuration>", 0,
         44100, 16, "usb-2"},
        // A failure stops the reading; what came before stays.
        {"<recording-configuration><sample-size>24</sample-size><number-of-channels>3</number-of-channels>"
         "<sample-rate>8000</sample-rate></recording-configuration>",
         err::kComInvalidArgument, 44100, 24, "built-in"},
        {"<recording-configuration><sample-size>24</sample-size><sample-rate></sample-rate>"
         "</recording-configuration>",
         err::kComFail, 44100, 24, "built-in"},
        {"<recording-configuration><sample-rate><x>8000</x></sample-rate></recording-configuration>",
         err::kComFail, 44100, 16, "built-in"},
        {"<recording-configuration><sample-rate>48001</sample-rate></recording-configuration>",
         err::kComInvalidArgument, 44100, 16, "built-in"},
        {"<recording-configuration><sample-rate>fast</sample-rate></recording-configuration>", err::kComFail,
         44100, 16, "built-in"},
        {"<recording-configuration><file-format-id>WAVE</file-format-id></recording-configuration>",
         err::kComFail, 44100, 16, "built-in"},
        {"<recording-configuration><input-device-id>gone</input-device-id><sample-rate>8000</sample-rate>"
         "</recording-configuration>",
         err::kComFail, 44100, 16, "built-in"},
        // Not a configuration text at all.
        {"<?xml version=\"1.0\"?><recording-configuration/>", err::kComFail, 44100, 16, "built-in"},
        {"<!-- saved --><recording-configuration/>", err::kComFail, 44100, 16, "built-in"},
        {"<configuration><sample-rate>8000</sample-rate></configuration>", err::kComFail, 44100, 16,
         "built-in"},
        {"<recording-configuration><sample-rate>8000</sample-rate>", err::kComFail, 44100, 16, "built-in"},
        {"", err::kComFail, 44100, 16, "built-in"},
        {"44100", err::kComFail, 44100, 16, "built-in"},
    };
    // Each case reads into fresh settings at the defaults, so the expected rate, size and UID show
    // which elements were applied before any failure.
    for (const Case& c : cases) {
        RefPtr<ICoreAudioSettings> settings;
        ASSERT_EQ(CreateCoreAudioSettings(settings.Receive()), err::kNoError);
        EXPECT_EQ(settings->FromXML(c.text), c.answer) << c.text;
        double rate = 0;
        uint32_t bits = 0;
        std::string uid;
        ASSERT_EQ(settings->GetSampleRate(&rate), err::kNoError);
        ASSERT_EQ(settings->GetSampleSize(&bits), err::kNoError);
        ASSERT_EQ(settings->GetInputDeviceUID(&uid), err::kNoError);
        EXPECT_EQ(rate, c.rate) << c.text;
        EXPECT_EQ(bits, c.bits) << c.text;
        EXPECT_EQ(uid, c.uid) << c.text;
    }
    // A null text is refused.
    EXPECT_EQ(settings_->FromXML(nullptr), err::kComInvalidArgument);
}

TEST_F(AudioSettings, FormatIdentifiersAreReadAsHexadecimalBytes) {
    // Each pair of hexadecimal digits is one byte of the identifier. The test expects these digits
    // to give the two constants checked below.
    ASSERT_EQ(settings_->FromXML("<recording-configuration><file-format-id>41494643</file-format-id>"
                                 "<audio-compression-id>756c6177</audio-compression-id>"
                                 "<number-of-channels>1</number-of-channels></recording-configuration>"),
              err::kNoError);
    FourCC fileType, format;
    ASSERT_EQ(settings_->GetFileFormat(&fileType), err::kNoError);
    ASSERT_EQ(settings_->GetCompression(&format), err::kNoError);
    EXPECT_EQ(fileType, audio::kAIFCFileType);
    EXPECT_EQ(format, audio::kULawFormat);
}

TEST_F(AudioSettings, WritesTheTextOfADeviceThatIsGoneWithoutItsName) {
    // SetInputDeviceUID does not check the device, so a UID with no device behind it can be
    // stored.
    ASSERT_EQ(settings_->SetInputDeviceUID("unplugged"), err::kNoError);
    std::string text;
    // The name look-up fails, yet the text is still written, with an empty name.
    EXPECT_EQ(settings_->ToXML(&text), err::kComFail);
    EXPECT_NE(
        text.find("<input-device-id>unplugged</input-device-id>\n  <input-device-name></input-device-name>"),
        std::string::npos);
}

TEST_F(AudioSettings, DeviceNamesAndUIDsWithMarkupCharactersReadBack) {
    ScopedInputDevices devices({{1, "default", "Default"},
                                {2, "usb&<1>", "Mic & <Line> \"in\"\r\n"},
                                {3, "odd\x01name\xFF", "\xC0\x80 bad \xEF\xBF\xBE"}});
    for (const char* uid : {"usb&<1>", "odd\x01name\xFF"}) {
        ASSERT_EQ(settings_->SetInputDeviceUID(uid), err::kNoError);
        const std::string text = Text();
        RefPtr<ICoreAudioSettings> restored;
        ASSERT_EQ(CreateCoreAudioSettings(restored.Receive()), err::kNoError);
        std::string read;
        if (std::string(uid) == "usb&<1>") {
            // Markup characters in the UID and the name are escaped, and the carriage return
            // becomes a character reference, so reading the text gives back the exact UID.
            EXPECT_NE(text.find("<input-device-id>usb&amp;&lt;1&gt;</input-device-id>"), std::string::npos);
            EXPECT_NE(text.find("Mic &amp; &lt;Line&gt; \"in\"&#13;\n<"), std::string::npos);
            EXPECT_EQ(restored->FromXML(text.c_str()), err::kNoError);
            ASSERT_EQ(restored->GetInputDeviceUID(&read), err::kNoError);
            EXPECT_EQ(read, uid);
        } else {
            // Characters that XML cannot carry are replaced: the text still reads, the device is not found.
            EXPECT_EQ(restored->FromXML(text.c_str()), err::kComFail);
            EXPECT_EQ(text.find('\x01'), std::string::npos);
        }
    }
}

TEST_F(AudioSettings, CopiesThroughGettersAndSetters) {
    ASSERT_EQ(settings_->SetInputDeviceUID("usb-2"), err::kNoError);
    ASSERT_EQ(settings_->SetFileFormat(audio::kAIFFFileType), err::kNoError);
    ASSERT_EQ(settings_->SetSampleRate(16000), err::kNoError);
    ASSERT_EQ(settings_->SetSampleSize(8), err::kNoError);
    ASSERT_EQ(settings_->SetChannels(1), err::kNoError);

    RefPtr<ICoreAudioSettings> clone;
    // Clone answers with the copy's status, whose last step is the UID setter's err::kNoError, not
    // a mapped look-up status.
    ASSERT_EQ(settings_->Clone(clone.Receive()), err::kNoError);
    ASSERT_NE(clone.get(), settings_.get());
    std::string cloneText;
    EXPECT_TRUE(Succeeded(clone->ToXML(&cloneText)));
    EXPECT_EQ(cloneText, Text());

    RefPtr<ICoreAudioSettings> target;
    ASSERT_EQ(CreateCoreAudioSettings(target.Receive()), err::kNoError);
    // The target starts at the defaults with built-in. Every value, the device included, then
    // comes from the clone.
    EXPECT_EQ(target->CopyFrom(clone.get()), err::kNoError);
    std::string targetText;
    EXPECT_TRUE(Succeeded(target->ToXML(&targetText)));
    EXPECT_EQ(targetText, cloneText);
    // The copies are independent.
    ASSERT_EQ(clone->SetChannels(2), err::kNoError);
    EXPECT_EQ(Stored().channelsPerFrame, 1u);
    EXPECT_EQ(target->CopyFrom(nullptr), err::kComInvalidArgument);
}

TEST_F(AudioSettings, SettingsWithoutADeviceCannotBeCopiedOrWritten) {
    // Made directly rather than through CreateCoreAudioSettings, so it has no input device.
    RefPtr<CCoreAudioSettings> bare = MakeRef<CCoreAudioSettings>();
    std::string text = "untouched";
    EXPECT_EQ(bare->GetInputDeviceUID(&text), err::kComUnexpected);
    EXPECT_EQ(bare->ToXML(&text), err::kComUnexpected);
    // Neither failure wrote to the string.
    EXPECT_EQ(text, "untouched");
    // The out pointer starts non-null, to show that Clone clears it on failure.
    ICoreAudioSettings* clone = settings_.get();
    EXPECT_EQ(bare->Clone(&clone), err::kComUnexpected);
    EXPECT_EQ(clone, nullptr);
    // The copy into settings_ fails at its last step, the device, after the earlier values were
    // already copied.
    EXPECT_EQ(settings_->CopyFrom(bare.get()), err::kComUnexpected);
    EXPECT_EQ(bare->SetInputDeviceUID(nullptr), err::kComInvalidArgument);
    // With a default device available, the bare object gets one and answers the mapped success.
    EXPECT_EQ(bare->UseDefaultInputDevice(), kMappedNoError);
    EXPECT_EQ(bare->GetInputDeviceUID(&text), err::kNoError);
    EXPECT_EQ(text, "built-in");
}

TEST(CreateCoreAudioSettings, NeedsADefaultInputDevice) {
    // With no devices there is no default device, so creation answers the mapped platform status
    // and hands out nothing.
    ScopedInputDevices none({});
    ICoreAudioSettings* settings = nullptr;
    EXPECT_EQ(CreateCoreAudioSettings(&settings), MapPlatformStatus(err::kNoRecordingChannel));
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(CreateCoreAudioSettings(nullptr), err::kComInvalidArgument);
}

} // namespace
} // namespace vell::recording
