/*
 * Converts a recording configuration to and from a small XML text. Writing takes each value in the
 * fixed order of `kElements`: the device texts are made XML-safe and cut by `XmlCharacters`, the
 * codes and numbers are formatted by `ElementText`, and `AppendEscaped` escapes the result.
 * Reading parses with libxml2, accepts only one root element and no XML declaration, and then
 * passes each readable child's single text to a caller's callback in document order. The three
 * `Scan` functions turn the texts that were read back into values.
 */
#include "recording/configuration_text.h"

#include "recording/engine_status.h"
#include "recording/xml_library.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace vell::recording {
namespace {

// Matched ignoring case on read, as every element name is.
constexpr const char* kRootName = "recording-configuration";

// Ties each element to its tag. The same table sets both the order in which elements are written
// and the names that are recognised on read.
struct ElementName {
    ConfigurationElement element;
    const char* name;
};

// The elements in the order the text holds them.
constexpr std::array<ElementName, 7> kElements{{
    {ConfigurationElement::kInputDeviceID, "input-device-id"},
    {ConfigurationElement::kInputDeviceName, "input-device-name"},
    {ConfigurationElement::kFileFormatID, "file-format-id"},
    {ConfigurationElement::kAudioCompressionID, "audio-compression-id"},
    {ConfigurationElement::kSampleRate, "sample-rate"},
    {ConfigurationElement::kSampleSize, "sample-size"},
    {ConfigurationElement::kNumberOfChannels, "number-of-channels"},
}};

// The bytes written in place of each byte that `XmlCharacterLength` rejects.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of `text` when it is one character XML allows; 0
// otherwise.
size_t XmlCharacterLength(std::string_view text) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t code;
    if (lead < 0x80) {
        length = 1;
        code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is refused, not read past.
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Six payload bits are taken per continuation byte. For C3 A9, 0x03 << 6 | 0x29 gives
        // 0xE9.
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    const bool shortest = length == 1 || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800) ||
                          (length == 4 && code >= 0x10000);
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    return shortest && allowed ? length : 0;
}

// The text with every byte that does not start a character XML allows replaced by U+FFFD, cut at a
// character boundary to at most `limit` bytes.
std::string XmlCharacters(std::string_view text, size_t limit) {
    std::string out;
    while (!text.empty()) {
        const size_t length = XmlCharacterLength(text);
        // A refused byte costs three output bytes, so the limit is checked against what is
        // actually appended.
        const std::string_view character = length != 0 ? text.substr(0, length) : kReplacementCharacter;
        // Only whole characters are appended, so the cut always falls on a boundary. With 600
        // two-byte characters and a limit of 1023, 511 fit in 1022 bytes and the 512th would make
        // 1024, so writing stops there.
        if (out.size() + character.size() > limit)
            break;
        out += character;
        // After a refused byte only one byte is skipped, and the next byte is examined again. That
        // is why ED A0 80 becomes three replacements.
        text.remove_prefix(length != 0 ? length : 1);
    }
    return out;
}

// Quotes are left as they are because the text only ever goes into element content, never into
// attributes. Tabs and line feeds pass through unchanged.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break; // a literal one would read back as a line feed
        default:
            out += c;
        }
    }
}

// Prints the code as eight lower-case, zero-padded hex digits, so "lpcm" gives "6c70636d". The
// ninth array slot holds the terminator.
std::string HexFourCC(FourCC code) {
    std::array<char, 9> digits{};
    std::snprintf(digits.data(), digits.size(), "%08x", code.value());
    return digits.data();
}

std::string ElementText(const RecordingConfiguration& values, ConfigurationElement element) {
    // "%.0f" of the largest finite double prints 309 digits, so 512 bytes hold any finite rate. A
    // rate of 22050.7 is written rounded, as "22051".
    std::array<char, 512> number{};
    switch (element) {
    case ConfigurationElement::kInputDeviceID:
        return XmlCharacters(values.inputDeviceID, kMaxConfigurationValueSize);
    case ConfigurationElement::kInputDeviceName:
        return XmlCharacters(values.inputDeviceName, kMaxConfigurationValueSize);
    case ConfigurationElement::kFileFormatID:
        return HexFourCC(values.fileFormat);
    case ConfigurationElement::kAudioCompressionID:
        return HexFourCC(values.compression);
    case ConfigurationElement::kSampleRate:
        std::snprintf(number.data(), number.size(), "%.0f", values.sampleRate);
        return number.data();
    case ConfigurationElement::kSampleSize:
        return std::to_string(int32_t(values.sampleSize));
    case ConfigurationElement::kNumberOfChannels:
        return std::to_string(int32_t(values.channels));
    }
    // Reached only for a value outside the enumerators. It writes an empty element.
    return {};
}

// Deleters for `unique_ptr`, so every return path frees the parser and the document.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xml::xmlFreeDoc(document); }
};
struct ParserDeleter {
    void operator()(xmlParserCtxt* parser) const { xml::xmlFreeParserCtxt(parser); }
};

// A node with no name never matches.
bool NameIs(const xmlNode* node, const char* name) {
    return node->name != nullptr &&
           xml::xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The device name is never matched, so on read it is skipped exactly like an unknown element.
const ElementName* ReadableElement(const xmlNode* node) {
    for (const ElementName& element : kElements)
        if (element.element != ConfigurationElement::kInputDeviceName && NameIs(node, element.name))
            return &element;
    return nullptr;
}

// The only child of an element when it is a text; null otherwise.
const xmlNode* OnlyText(const xmlNode* node) {
    const xmlNode* child = node->children;
    if (node->type != XML_ELEMENT_NODE || child == nullptr || child->next != nullptr ||
        child->type != XML_TEXT_NODE)
        return nullptr;
    return child;
}

} // namespace

// Each element begins with a line feed and two blanks. The text has no declaration and no trailing
// line feed.
std::string WriteConfigurationText(const RecordingConfiguration& configuration) {
    std::string text = "<" + std::string(kRootName) + ">";
    for (const ElementName& element : kElements) {
        text += "\n  <";
        text += element.name;
        text += ">";
        AppendEscaped(text, ElementText(configuration, element.element));
        text += "</";
        text += element.name;
        text += ">";
    }
    text += "\n</" + std::string(kRootName) + ">";
    return text;
}

int32_t ReadConfigurationText(const char* text, const ConfigurationReader& read) {
    if (text == nullptr)
        return err::kComInvalidArgument;
    const size_t size = std::strlen(text);
    // `xmlCtxtReadMemory` takes an `int` length, so a longer text would not fit.
    if (size > size_t(INT_MAX))
        return err::kComFail;
    // Must succeed before any `xml::` call below.
    if (!LoadXml().ok())
        return err::kComFail;
    const std::unique_ptr<xmlParserCtxt, ParserDeleter> parser(xml::xmlNewParserCtxt());
    if (!parser)
        return err::kComOutOfMemory;
    // No network, no entity expansion, no external subset; blank text between the elements dropped.
    constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xml::xmlCtxtReadMemory(parser.get(), text, int(size), nullptr, "UTF-8", kOptions));
    if (!document)
        return err::kComFail;
    // standalone is -1 only where the document has no XML declaration.
    const xmlNode* root = document->children;
    // A document type, comment or processing instruction beside the root makes the first child
    // something other than the root element, or adds a second node, so each is refused.
    if (document->standalone != -1 || root == nullptr || root->next != nullptr ||
        root->type != XML_ELEMENT_NODE || !NameIs(root, kRootName))
        return err::kComFail;
    int32_t status = err::kNoError;
    // Texts, comments and unknown elements among the children are skipped. Elements nested inside
    // unknown ones are never visited.
    for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
        const ElementName* element = ReadableElement(child);
        if (element == nullptr)
            continue;
        const xmlNode* value = OnlyText(child);
        if (value == nullptr)
            return err::kComFail;
        const char* content = reinterpret_cast<const char*>(value->content);
        // The text is passed through `XmlCharacters` again, which cuts it to the limit as the
        // header promises.
        status = read(element->element,
                      XmlCharacters(content != nullptr ? content : "", kMaxConfigurationValueSize));
        // Values already handed over stay handed over, and no later element is read.
        if (!Succeeded(status))
            return status;
    }
    // `kNoError` when no readable element was found.
    return status;
}

// Each "%2x" reads at most two hex digits, in either case. The four bytes are packed first byte
// highest. Trailing text is ignored, and fewer than four fields gives nothing.
std::optional<FourCC> ScanHexFourCC(const std::string& text) {
    std::array<unsigned, 4> bytes{};
    if (std::sscanf(text.c_str(), "%2x%2x%2x%2x", &bytes[0], &bytes[1], &bytes[2], &bytes[3]) != 4)
        return std::nullopt;
    return FourCC(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]);
}

std::optional<double> ScanDecimal(const std::string& text) {
    double value = 0;
    if (std::sscanf(text.c_str(), "%lf", &value) != 1)
        return std::nullopt;
    return value;
}

// "%u" accepts a sign, so "-1" wraps to 0xFFFFFFFF.
std::optional<uint32_t> ScanUnsigned(const std::string& text) {
    unsigned value = 0;
    if (std::sscanf(text.c_str(), "%u", &value) != 1)
        return std::nullopt;
    return uint32_t(value);
}

} // namespace vell::recording
