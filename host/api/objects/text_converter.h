// The platform's character-set converter under DecodeText and EncodeText: the C library's iconv, or the
// system's code pages on Windows. One converter turns text of one host encoding into UTF-8 or back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hostapi::objects {

// The host's text encodings other than UTF-8 (1 to 36, HostTextEncoding) by the names of the two
// platforms; null where a platform has no converter.
struct EncodingNames {
    const char* iconv;
    uint32_t codePage; // 0 for none
};

// The names of a host encoding; throws InvalidArgument for a number no platform converts.
const EncodingNames& NamesOfEncoding(int32_t encoding);

class TextConverter {
public:
    virtual ~TextConverter() = default;

    // Converts all of input, appending to out; answers false when a character cannot be converted or
    // the input ends inside a character. input is advanced past what was converted.
    virtual bool Convert(std::string_view& input, std::string& out) = 0;
    // Forgets any state of a conversion that stopped half-way.
    virtual void Reset() = 0;
};

// From the host encoding to UTF-8, and from UTF-8 to it. Throw InvalidArgument when the platform has
// no converter for it.
std::unique_ptr<TextConverter> ConverterToUtf8(int32_t encoding);
std::unique_ptr<TextConverter> ConverterFromUtf8(int32_t encoding);

} // namespace hostapi::objects
