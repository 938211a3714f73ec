/*
 * Implements TextConverter with iconv: ConverterToUtf8 and ConverterFromUtf8 look up the
 * encoding's iconv name and open a descriptor between it and UTF-8. Convert repeatedly runs the
 * input through a 256-byte chunk, appending each chunk's output and advancing the caller's input
 * view. Reset returns the descriptor to its initial state after a failed conversion.
 */
#include "objects/text_converter.h"

#include "objects/boundary.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace hostapi::objects {

namespace {

// One iconv conversion descriptor, closed when it goes.
class IconvConverter : public TextConverter {
public:
    IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw InvalidArgument("no converter for the text encoding");
        }
    }
    ~IconvConverter() override { iconv_close(cd_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool Convert(std::string_view& input, std::string& out) override {
        std::array<char, 256> chunk;
        while (!input.empty()) {
            char* in = const_cast<char*>(input.data());
            size_t inLeft = input.size();
            char* outPtr = chunk.data();
            size_t outLeft = chunk.size();
            const size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            // errno is saved at once, because appending to out could change it.
            const int error = errno;
            out.append(chunk.data(), chunk.size() - outLeft);
            input.remove_prefix(input.size() - inLeft);
            // E2BIG only means the chunk filled up, so the loop runs again on the rest. Any other
            // failure stops the conversion, leaving input at the byte that failed.
            if (done == static_cast<size_t>(-1) && error != E2BIG) {
                return false;
            }
        }
        return true;
    }

    // Passing null input is iconv's way of resetting the shift state.
    void Reset() override { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

} // namespace

std::unique_ptr<TextConverter> ConverterToUtf8(int32_t encoding) {
    return std::make_unique<IconvConverter>("UTF-8", NamesOfEncoding(encoding).iconv);
}

std::unique_ptr<TextConverter> ConverterFromUtf8(int32_t encoding) {
    return std::make_unique<IconvConverter>(NamesOfEncoding(encoding).iconv, "UTF-8");
}

} // namespace hostapi::objects
