/*
 * Tests the configuration text end to end. Most cases write a configuration, read it back through
 * a callback that records every element and value it receives, and compare what came through.
 * Further cases check that malformed or differently shaped documents are refused with `kComFail`,
 * that unknown content is skipped, that a failing callback stops the reading, and that the
 * scanners behave as the C library's `sscanf` does.
 */
#include "recording/configuration_text.h"

#include "recording/engine_status.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vell::recording {
namespace {

using Read = std::vector<std::pair<ConfigurationElement, std::string>>;

// Reads a text, collecting what it hands over.
int32_t ReadAll(const std::string& text, Read& read) {
    // Accepts every element, so the answer reflects only the parsing and never a refusal by the
    // callback.
    return ReadConfigurationText(text.c_str(),
                                 [&read](ConfigurationElement element, const std::string& value) {
                                     read.emplace_back(element, value);
                                     return err::kNoError;
                                 });
}

RecordingConfiguration Sample(std::string uid, std::string name) {
    // Fields in struct order: a 22050 Hz rate, 24-bit samples and one channel.
    return {std::move(uid), std::move(name), FourCC("AIFF"), FourCC("lpcm"), 22050, 24, 1};
}

TEST(ConfigurationText, HandsOverTheReadableElementsInOrder) {
    Read read;
    ASSERT_EQ(ReadAll(WriteConfigurationText(Sample("mic", "Microphone")), read), err::kNoError);
    // The device name is absent and the codes come back as hex text, showing both what is written
    // and what is read.
    const Read expected{{ConfigurationElement::kInputDeviceID, "mic"},
                        {ConfigurationElement::kFileFormatID, "41494646"},
                        {ConfigurationElement::kAudioCompressionID, "6c70636d"},
                        {ConfigurationElement::kSampleRate, "22050"},
                        {ConfigurationElement::kSampleSize, "24"},
                        {ConfigurationElement::kNumberOfChannels, "1"}};
    EXPECT_EQ(read, expected);
}

TEST(ConfigurationText, AnyDeviceTextReadsBack) {
    // Each lone lead byte becomes a three-byte replacement, so the name is filled past the limit
    // with refused bytes. Reading must still succeed even though the name itself is never handed
    // over.
    const std::string longName(600, '\xC3'); // not UTF-8 on its own
    std::string accents;
    for (int i = 0; i < 600; ++i)
        accents += "\xC3\xA9"; // é, 1200 bytes
    // 511 whole two-byte characters. Adding a 512th would exceed 1023 bytes.
    const std::string accentsCut = accents.substr(0, 1022);
    struct Case {
        std::string uid;
        std::string read;
    };
    // Each case pairs a device UID with the text expected back. The cases cover escaping
    // (including a literal "&amp;" and a carriage return), blank-only text, control codes, a bad
    // byte, overlong and surrogate forms, a non-character, a truncated sequence and the length
    // cut.
    const Case cases[] = {
        {"plain", "plain"},
        {"a&b<c>d]]>e", "a&b<c>d]]>e"},
        {"cr\rlf\ntab\t", "cr\rlf\ntab\t"},
        {"&amp;", "&amp;"},
        {"  ", "  "},
        {"ctl\x01\x1F", "ctl\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"overlong\xC0\x80", "overlong\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate\xED\xA0\x80", "surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nonchar\xEF\xBF\xBE", "nonchar\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {accents, accentsCut}, // cut to 1023 bytes at a character boundary
    };
    for (const Case& c : cases) {
        const std::string text = WriteConfigurationText(Sample(c.uid, c.uid + longName));
        Read read;
        ASSERT_EQ(ReadAll(text, read), err::kNoError) << text;
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().second, c.read) << c.uid;
    }
}

TEST(ConfigurationText, RefusesDocumentsOfAnotherShape) {
    // A file outside the text whose contents must never appear in anything that is read.
    const std::filesystem::path secret = std::filesystem::temp_directory_path() / "configuration-text-secret";
    std::ofstream(secret) << "SECRET";
    const std::string external = "<!DOCTYPE recording-configuration [<!ENTITY x SYSTEM \"file://" +
                                 secret.string() +
                                 "\">]><recording-configuration><input-device-id>&x;</input-device-id>"
                                 "</recording-configuration>";
    // Each text breaks one rule: an external entity, nested entities, an XML declaration, a
    // comment after the root, a processing instruction before the root, CDATA, mixed content, an
    // empty value, an undeclared entity, an invalid byte, and text that is not XML at all.
    const std::string texts[] = {
        external,
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<recording-configuration><input-device-id>&b;</input-device-id></recording-configuration>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><recording-configuration/>",
        "<recording-configuration/><!-- after -->",
        "<?pi?><recording-configuration/>",
        "<recording-configuration><sample-rate><![CDATA[8000]]></sample-rate></recording-configuration>",
        "<recording-configuration><sample-rate>8000<x/></sample-rate></recording-configuration>",
        "<recording-configuration><sample-rate/></recording-configuration>",
        "<recording-configuration>&undeclared;</recording-configuration>",
        "<recording-configuration><sample-rate>\xFF</sample-rate></recording-configuration>",
        "recording-configuration",
    };
    for (const std::string& text : texts) {
        Read read;
        EXPECT_EQ(ReadAll(text, read), err::kComFail) << text;
        // Even if some value had been handed over before the refusal, none may carry the file's
        // contents.
        for (const auto& [element, value] : read)
            EXPECT_EQ(value.find("SECRET"), std::string::npos);
    }
    std::filesystem::remove(secret);
    EXPECT_EQ(ReadConfigurationText(nullptr, [](ConfigurationElement, const std::string&) { return 0; }),
              err::kComInvalidArgument);
}

TEST(ConfigurationText, SkipsWhatItDoesNotRead) {
    Read read;
    // Upper-case root and mixed-case tag. Stray text, a comment, a processing instruction and an
    // unknown element holding a `sample-rate` are all skipped. The device name holding an element
    // is not refused, because it is never read.
    ASSERT_EQ(ReadAll("<RECORDING-CONFIGURATION>text<!-- note --><extra><sample-rate>1</sample-rate></extra>"
                      "<?pi?><input-device-name><b/></input-device-name><Sample-Rate>8000</Sample-Rate>"
                      "</RECORDING-CONFIGURATION>",
                      read),
              err::kNoError);
    EXPECT_EQ(read, (Read{{ConfigurationElement::kSampleRate, "8000"}}));
}

TEST(ConfigurationText, StopsAtTheFirstFailingElement) {
    int calls = 0;
    // The second element fails, so the third is never handed over, and the answer is the failing
    // callback's own.
    const int32_t answer = ReadConfigurationText(
        "<recording-configuration><sample-size>8</sample-size><sample-rate>x</sample-rate>"
        "<sample-size>16</sample-size></recording-configuration>",
        [&calls](ConfigurationElement, const std::string& value) {
            ++calls;
            return value == "x" ? err::kComFail : MapPlatformStatus(0);
        });
    EXPECT_EQ(answer, err::kComFail);
    EXPECT_EQ(calls, 2);
}

// Upper-case hex digits and trailing text are accepted. "574156" has only three fields and gives
// nothing. "-1" wraps, as "%u" does.
TEST(ConfigurationText, ScansTheValuesAsTheCLibraryDoes) {
    EXPECT_EQ(ScanHexFourCC("57415645"), FourCC("WAVE"));
    EXPECT_EQ(ScanHexFourCC("6C70636D"), FourCC("lpcm"));
    EXPECT_EQ(ScanHexFourCC("57415645 trailing"), FourCC("WAVE"));
    EXPECT_FALSE(ScanHexFourCC("WAVE"));
    EXPECT_FALSE(ScanHexFourCC("574156"));
    EXPECT_EQ(ScanDecimal("22050.7"), 22050.7);
    EXPECT_FALSE(ScanDecimal("rate"));
    EXPECT_EQ(ScanUnsigned("16"), 16u);
    EXPECT_EQ(ScanUnsigned("-1"), 0xFFFFFFFFu);
    EXPECT_FALSE(ScanUnsigned(""));
}

} // namespace
} // namespace vell::recording
