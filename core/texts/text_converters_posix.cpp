/*
 * Implements the text converters on iconv. Each public function hands its encoding names to
 * Convert, which opens a conversion descriptor, converts the whole input into a buffer that
 * doubles whenever iconv reports it full, then makes one flushing call. Convert answers none on
 * any iconv error or on any conversion iconv reports as irreversible. UTF-16 inputs have their
 * byte count rounded down to an even number, and UTF8ToUTF16 reinterprets the machine-order bytes
 * it gets as char16_t units.
 */
#include "core/texts/text_converters.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace vell {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The byte order is taken from the compiler's macros, so char16_t data is read and written as it
// lies in memory.
constexpr const char* kMachineUTF16 = "UTF-16LE";
#else
constexpr const char* kMachineUTF16 = "UTF-16BE";
#endif

// Deleter for the unique_ptr, so that every return after iconv_open closes the descriptor.
struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Converts the whole input; none when iconv refuses any of it (invalid or unmappable input).
std::optional<std::string> Convert(const char* from, const char* to, const void* input, size_t length) {
    // A null input is accepted only with length 0, which gives an empty text.
    if (input == nullptr && length != 0)
        return std::nullopt;
    iconv_t raw = iconv_open(to, from);
    // iconv_open signals failure, such as an unknown encoding name, with (iconv_t)-1.
    if (raw == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    IconvHandle handle(raw);

    // Starting room is the input length plus 32. For 10000 Latin-1 bytes of "é" that is 10032,
    // which is short of the 20000 UTF-8 bytes, so one doubling to 20064 follows.
    std::string output(length + 32, '\0');
    // iconv takes a non-const char**; it only reads through the pointer.
    char* in = const_cast<char*>(static_cast<const char*>(input));
    size_t inLeft = length;
    size_t produced = 0;
    bool flushing = false;
    for (;;) {
        // Recomputed on every pass because resizing the string may move its data.
        char* out = output.data() + produced;
        size_t outLeft = output.size() - produced;
        // The flushing call, with no input, writes any pending shift sequence. It runs once, after
        // all input is consumed.
        size_t result = flushing ? iconv(raw, nullptr, nullptr, &out, &outLeft)
                                 : iconv(raw, &in, &inLeft, &out, &outLeft);
        produced = output.size() - outLeft;
        // On E2BIG, in and inLeft have already moved past what was converted, so after growing the
        // buffer the loop resumes where it stopped.
        if (result == static_cast<size_t>(-1)) {
            if (errno != E2BIG)
                return std::nullopt; // EILSEQ or an incomplete sequence at the end
            output.resize(output.size() * 2);
            continue;
        }
        // iconv counts the characters it converted irreversibly; any such count refuses the whole
        // text.
        if (result != 0 && !flushing)
            return std::nullopt; // irreversible (approximated) conversions are refused
        if (flushing)
            break;
        flushing = true;
    }
    output.resize(produced);
    return output;
}

} // namespace

std::optional<std::string> UTF16BEToUTF8(const void* text, size_t byteCount) {
    // Clearing the low bit drops an odd last byte, so 3 bytes become 2.
    return Convert("UTF-16BE", "UTF-8", text, byteCount & ~size_t{1});
}

std::optional<std::string> UTF16ToUTF8(const void* text, size_t byteCount) {
    return Convert(kMachineUTF16, "UTF-8", text, byteCount & ~size_t{1});
}

std::optional<std::string> Latin1ToUTF8(const char* text, size_t length) {
    return Convert("ISO-8859-1", "UTF-8", text, length);
}

std::optional<std::string> UTF8ToLatin1(const char* text, size_t length) {
    return Convert("UTF-8", "ISO-8859-1", text, length);
}

std::optional<std::u16string> UTF8ToUTF16(const char* text, size_t length) {
    std::optional<std::string> bytes = Convert("UTF-8", kMachineUTF16, text, length);
    if (!bytes)
        return std::nullopt;
    // Two bytes make one unit; the bytes are copied unchanged into the units' memory.
    std::u16string units(bytes->size() / 2, u'\0');
    bytes->copy(reinterpret_cast<char*>(units.data()), units.size() * 2);
    return units;
}

} // namespace vell
