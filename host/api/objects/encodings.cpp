#include "objects/encodings.h"

#include "hostapi/types.h"
#include "objects/boundary.h"
#include "objects/text_converter.h"
#include "objects/unicode.h"

#include <algorithm>
#include <array>

namespace hostapi::objects {

namespace {

// Each host encoding by its iconv name and its Windows code page, by number; null and 0 where no
// converter exists.
constexpr std::array<EncodingNames, 37> kEncodingNames = {{
    {"UTF-8", 65001},             // 0 native
    {"UTF-8", 65001},             // 1
    {"CP437", 437},               // 2 DOS
    {"CP1252", 1252},             // 3 Windows
    {"MACINTOSH", 10000},         // 4 Mac Roman
    {"ISO-8859-1", 28591},        // 5
    {"SHIFT_JIS", 932},           // 6 Mac Japanese
    {"CP932", 932},               // 7 Windows Japanese
    {"EUC-KR", 949},              // 8 Mac Korean
    {"CP949", 949},               // 9 Windows Korean
    {"JOHAB", 1361},              // 10
    {"BIG5", 950},                // 11 Mac traditional Chinese
    {"CP950", 950},               // 12 Windows traditional Chinese
    {"EUC-CN", 936},              // 13 Mac simplified Chinese
    {"CP936", 936},               // 14 Windows simplified Chinese
    {"MACCYRILLIC", 10007},       // 15
    {"CP1251", 1251},             // 16
    {"ISO-8859-5", 28595},        // 17
    {"MAC-CENTRALEUROPE", 10029}, // 18
    {"CP1250", 1250},             // 19
    {"ISO-8859-2", 28592},        // 20
    {nullptr, 0},                 // 21 Mac Turkish
    {"CP1254", 1254},             // 22
    {"ISO-8859-3", 28593},        // 23
    {"ISO-8859-9", 28599},        // 24
    {"CP1257", 1257},             // 25
    {"ISO-8859-4", 28594},        // 26
    {nullptr, 0},                 // 27 Mac Arabic
    {"CP1256", 1256},             // 28
    {"ISO-8859-6", 28596},        // 29
    {nullptr, 0},                 // 30 Mac Greek
    {"CP1253", 1253},             // 31
    {"ISO-8859-7", 28597},        // 32
    {nullptr, 0},                 // 33 Mac Hebrew
    {"CP1255", 1255},             // 34
    {"ISO-8859-8", 28598},        // 35
    {"ISO-8859-15", 28605},       // 36
}};

bool IsUtf8(int32_t encoding) {
    return encoding == kEncodingNative || encoding == kEncodingUTF8;
}

// The length of the well-formed UTF-8 sequence that starts with lead.
size_t Utf8SequenceLength(uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

const EncodingNames& NamesOfEncoding(int32_t encoding) {
    if (encoding < 0 || static_cast<size_t>(encoding) >= kEncodingNames.size() ||
        !kEncodingNames[encoding].iconv) {
        throw InvalidArgument("unsupported text encoding");
    }
    return kEncodingNames[encoding];
}

std::u16string DecodeText(std::string_view bytes, int32_t encoding) {
    if (IsUtf8(encoding)) {
        return Utf8ToUtf16(bytes);
    }
    std::unique_ptr<TextConverter> converter = ConverterToUtf8(encoding);
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    while (!converter->Convert(bytes, utf8)) {
        // A byte that does not decode: mark it and go on after it.
        AppendUtf8(utf8, kReplacementCharacter);
        bytes.remove_prefix(1);
        converter->Reset();
    }
    return Utf8ToUtf16(utf8);
}

std::string EncodeText(std::u16string_view units, int32_t encoding, size_t maxBytes) {
    const std::string utf8 = Utf16ToUtf8(units);
    if (IsUtf8(encoding)) {
        return utf8.substr(0, Utf8PrefixLength(utf8, maxBytes));
    }
    std::unique_ptr<TextConverter> converter = ConverterFromUtf8(encoding);
    std::string out;
    std::string encoded;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const size_t length = std::min(rest.size(), Utf8SequenceLength(static_cast<uint8_t>(rest[0])));
        std::string_view character = rest.substr(0, length);
        rest.remove_prefix(length);
        encoded.clear();
        converter->Reset();
        if (!converter->Convert(character, encoded)) {
            encoded.clear();
            converter->Reset();
            std::string_view question = "?";
            converter->Convert(question, encoded);
        }
        if (out.size() + encoded.size() > maxBytes) {
            break;
        }
        out += encoded;
    }
    return out;
}

} // namespace hostapi::objects
