#include "objects/encodings.h"

#include "hostapi/types.h"
#include "objects/boundary.h"
#include "objects/unicode.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>

namespace hostapi::objects {

namespace {

// iconv's name for each host encoding, by number; null where no converter exists.
constexpr std::array<const char*, 37> kIconvNames = {
    "UTF-8",             // 0 native
    "UTF-8",             // 1
    "CP437",             // 2 DOS
    "CP1252",            // 3 Windows
    "MACINTOSH",         // 4 Mac Roman
    "ISO-8859-1",        // 5
    "SHIFT_JIS",         // 6 Mac Japanese
    "CP932",             // 7 Windows Japanese
    "EUC-KR",            // 8 Mac Korean
    "CP949",             // 9 Windows Korean
    "JOHAB",             // 10
    "BIG5",              // 11 Mac traditional Chinese
    "CP950",             // 12 Windows traditional Chinese
    "EUC-CN",            // 13 Mac simplified Chinese
    "CP936",             // 14 Windows simplified Chinese
    "MACCYRILLIC",       // 15
    "CP1251",            // 16
    "ISO-8859-5",        // 17
    "MAC-CENTRALEUROPE", // 18
    "CP1250",            // 19
    "ISO-8859-2",        // 20
    nullptr,             // 21 Mac Turkish
    "CP1254",            // 22
    "ISO-8859-3",        // 23
    "ISO-8859-9",        // 24
    "CP1257",            // 25
    "ISO-8859-4",        // 26
    nullptr,             // 27 Mac Arabic
    "CP1256",            // 28
    "ISO-8859-6",        // 29
    nullptr,             // 30 Mac Greek
    "CP1253",            // 31
    "ISO-8859-7",        // 32
    nullptr,             // 33 Mac Hebrew
    "CP1255",            // 34
    "ISO-8859-8",        // 35
    "ISO-8859-15",       // 36
};

bool IsUtf8(int32_t encoding) {
    return encoding == kEncodingNative || encoding == kEncodingUTF8;
}

const char* IconvName(int32_t encoding) {
    if (encoding < 0 || static_cast<size_t>(encoding) >= kIconvNames.size() || !kIconvNames[encoding]) {
        throw InvalidArgument("unsupported text encoding");
    }
    return kIconvNames[encoding];
}

// One iconv conversion descriptor, closed when it goes out of scope.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw InvalidArgument("no converter for the text encoding");
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of input, appending to out; answers false when a character cannot be converted
    // or the input ends inside a character. input is advanced past what was converted.
    bool Convert(std::string_view& input, std::string& out) {
        std::array<char, 256> chunk;
        while (!input.empty()) {
            char* in = const_cast<char*>(input.data());
            size_t inLeft = input.size();
            char* outPtr = chunk.data();
            size_t outLeft = chunk.size();
            const size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(chunk.data(), chunk.size() - outLeft);
            input.remove_prefix(input.size() - inLeft);
            if (done == static_cast<size_t>(-1) && error != E2BIG) {
                return false;
            }
        }
        return true;
    }

    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// The length of the well-formed UTF-8 sequence that starts with lead.
size_t Utf8SequenceLength(uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

std::u16string DecodeText(std::string_view bytes, int32_t encoding) {
    if (IsUtf8(encoding)) {
        return Utf8ToUtf16(bytes);
    }
    Converter converter("UTF-8", IconvName(encoding));
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    while (!converter.Convert(bytes, utf8)) {
        // A byte that does not decode: mark it and go on after it.
        AppendUtf8(utf8, kReplacementCharacter);
        bytes.remove_prefix(1);
        converter.Reset();
    }
    return Utf8ToUtf16(utf8);
}

std::string EncodeText(std::u16string_view units, int32_t encoding, size_t maxBytes) {
    const std::string utf8 = Utf16ToUtf8(units);
    if (IsUtf8(encoding)) {
        return utf8.substr(0, Utf8PrefixLength(utf8, maxBytes));
    }
    Converter converter(IconvName(encoding), "UTF-8");
    std::string out;
    std::string encoded;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const size_t length = std::min(rest.size(), Utf8SequenceLength(static_cast<uint8_t>(rest[0])));
        std::string_view character = rest.substr(0, length);
        rest.remove_prefix(length);
        encoded.clear();
        converter.Reset();
        if (!converter.Convert(character, encoded)) {
            encoded.clear();
            converter.Reset();
            std::string_view question = "?";
            converter.Convert(question, encoded);
        }
        if (out.size() + encoded.size() > maxBytes) {
            break;
        }
        out += encoded;
    }
    return out;
}

} // namespace hostapi::objects
