#include "objects/text_converter.h"

#include "objects/boundary.h"
#include "objects/unicode.h"

#include <windows.h>

#include <array>

namespace hostapi::objects {

namespace {

uint32_t CodePageOf(int32_t encoding) {
    const uint32_t codePage = NamesOfEncoding(encoding).codePage;
    if (codePage == 0 || !IsValidCodePage(codePage)) {
        throw InvalidArgument("no converter for the text encoding");
    }
    return codePage;
}

// The system's code-page conversions, one character at a time, so that a conversion stops at the first
// character it cannot convert, as the other platform's does. Code pages keep no state between
// characters.
class CodePageToUtf8 : public TextConverter {
public:
    explicit CodePageToUtf8(int32_t encoding) : codePage_(CodePageOf(encoding)) {}

    bool Convert(std::string_view& input, std::string& out) override {
        while (!input.empty()) {
            const size_t length =
                IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(input[0])) && input.size() >= 2 ? 2 : 1;
            std::array<wchar_t, 4> units{};
            const int count = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, input.data(),
                                                  static_cast<int>(length), units.data(), units.size());
            // A lead byte without its second byte, or a sequence the code page does not define.
            if (count <= 0 || (length == 1 && IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(input[0])))) {
                return false;
            }
            out += Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()),
                                                   static_cast<size_t>(count)));
            input.remove_prefix(length);
        }
        return true;
    }

    void Reset() override {}

private:
    uint32_t codePage_;
};

class Utf8ToCodePage : public TextConverter {
public:
    explicit Utf8ToCodePage(int32_t encoding) : codePage_(CodePageOf(encoding)) {}

    // Converts the whole input; a character without a form in the code page fails the conversion
    // (no best-fit replacement), and nothing is appended then.
    bool Convert(std::string_view& input, std::string& out) override {
        if (input.empty()) {
            return true;
        }
        const std::u16string units = Utf8ToUtf16(input);
        const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
        const int wideCount = static_cast<int>(units.size());
        BOOL usedDefault = FALSE;
        const int size = WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, wide, wideCount, nullptr, 0,
                                             nullptr, &usedDefault);
        if (size <= 0 || usedDefault) {
            return false;
        }
        std::string encoded(static_cast<size_t>(size), '\0');
        WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, wide, wideCount, encoded.data(), size, nullptr,
                            nullptr);
        out += encoded;
        input.remove_prefix(input.size());
        return true;
    }

    void Reset() override {}

private:
    uint32_t codePage_;
};

} // namespace

std::unique_ptr<TextConverter> ConverterToUtf8(int32_t encoding) {
    return std::make_unique<CodePageToUtf8>(encoding);
}

std::unique_ptr<TextConverter> ConverterFromUtf8(int32_t encoding) {
    return std::make_unique<Utf8ToCodePage>(encoding);
}

} // namespace hostapi::objects
