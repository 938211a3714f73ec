// The recording configuration text: a small XML document with the root element
// "recording-configuration" and one child element per value, in which a recording configuration
// travels through the system. Callers keep it; the system stores none.
#pragma once

#include "base/fourcc.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vell::recording {

enum class ConfigurationElement {
    kInputDeviceID,      // the device's UID
    kInputDeviceName,    // written for the reader's eyes, never read
    kFileFormatID,       // eight lower-case hexadecimal digits, the code's bytes in order
    kAudioCompressionID, // as the file format
    kSampleRate,         // decimal, no fraction
    kSampleSize,         // decimal
    kNumberOfChannels,   // decimal
};

struct RecordingConfiguration {
    std::string inputDeviceID;
    std::string inputDeviceName;
    FourCC fileFormat;
    FourCC compression;
    double sampleRate = 0;
    uint32_t sampleSize = 0;
    uint32_t channels = 0;
};

// The longest text of a device's UID or name, or of an element read, in bytes of UTF-8.
inline constexpr size_t kMaxConfigurationValueSize = 1023;

// The text: each element on a line of its own, indented by two blanks, lines ended by a line feed,
// no XML declaration and no line feed after the closing line. The UID and the name are cut to
// kMaxConfigurationValueSize bytes at a character boundary and written so that any text reads back:
// "&", "<", ">" and carriage returns are escaped, and bytes that are not UTF-8 or characters XML does
// not allow become U+FFFD.
std::string WriteConfigurationText(const RecordingConfiguration& configuration);

// Reads a configuration text and hands the text of each readable element (all but the device's name)
// to `read`, in document order, cut to kMaxConfigurationValueSize bytes. Element names are compared
// ignoring case; other elements are skipped. The answer is that of the last `read`, which stops the
// reading when it fails (what was read before stays read); 0 when no element was read;
// err::kComInvalidArgument for a null text; err::kComFail for a text that is not such a document (it
// does not parse, has an XML declaration, a comment or a document type beside the root, another root,
// or a readable element that holds anything but one text). Entities are not expanded and nothing is
// loaded from outside the text.
using ConfigurationReader = std::function<int32_t(ConfigurationElement element, const std::string& text)>;
int32_t ReadConfigurationText(const char* text, const ConfigurationReader& read);

// The values of the elements' texts, scanned as the C library's "%2x%2x%2x%2x", "%lf" and "%u" scan
// them; nothing when a field does not convert.
std::optional<FourCC> ScanHexFourCC(const std::string& text);
std::optional<double> ScanDecimal(const std::string& text);
std::optional<uint32_t> ScanUnsigned(const std::string& text);

} // namespace vell::recording
