/*
 * Tests the iconv functions through Converter, a small owner that opens a converter, runs one
 * conversion into an output guarded by a sentinel byte, and closes it when the test ends. The
 * parameterized cases check that each supported pair converts its whole input in one call and
 * answers the count of target units. The single tests cover name matching, EILSEQ and E2BIG
 * failures (with a retry after E2BIG), the stops of the unit-by-unit copies, and resetting and
 * null handles.
 */
#include "platform/windows/charset_converter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vell::windows {
namespace {

// A converter for one test, closed at its end.
class Converter {
public:
    // When iconv_open fails, the handle holds (iconv_t)-1; Opened reports that, and iconv_close
    // answers 0 for it without freeing anything.
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Opened() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the input into an output of that many bytes; what iconv answered, what it wrote, and how
    // much of the input it left.
    struct Outcome {
        size_t answer;
        int error;
        std::string written;
        size_t inputLeft;
    };
    Outcome Convert(const std::string& input, size_t outputSize) {
        // The input is copied so that the advanced input pointer can be measured against the start
        // of a buffer this method owns.
        std::string copy = input;
        // One byte of '#' past outputSize guards the output: iconv is told only outputSize, so a
        // changed guard means it wrote beyond what it was given.
        std::vector<char> output(outputSize + 1, '#');
        char* in = copy.data();
        size_t inLeft = copy.size();
        char* out = output.data();
        size_t outLeft = outputSize;
        // errno is cleared first and read right after the call, so that a value left by an earlier
        // call is not taken for this one's; Outcome keeps it only when the answer is -1.
        errno = 0;
        const size_t answer = iconv(handle_, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        EXPECT_EQ(output[outputSize], '#') << "wrote past the output";
        // Each pointer must have advanced by exactly what its count dropped: converting "caf\xE9"
        // to UTF-8 into 64 bytes leaves outLeft at 59 and out 5 bytes past the start.
        EXPECT_EQ(static_cast<size_t>(out - output.data()), outputSize - outLeft);
        EXPECT_EQ(static_cast<size_t>(in - copy.data()), copy.size() - inLeft);
        return {answer, answer == static_cast<size_t>(-1) ? error : 0,
                std::string(output.data(), outputSize - outLeft), inLeft};
    }

private:
    iconv_t handle_;
};

// The (size_t)-1 that iconv answers on failure.
constexpr size_t kFailed = static_cast<size_t>(-1);

// Source names match in any case, but target names only as spelled: lowercase "utf-8" as a target
// fails with EINVAL, and UTF-32 is refused on either side.
TEST(CharsetConverter, SourceNamesIgnoreCaseTargetNamesDoNot) {
    EXPECT_TRUE(Converter("UTF-8", "utf-16le").Opened());
    EXPECT_TRUE(Converter("UTF8", "iso-8859-1").Opened());
    errno = 0;
    EXPECT_FALSE(Converter("utf-8", "UTF-16LE").Opened());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(Converter("UTF-8", "UTF-32").Opened());
    EXPECT_FALSE(Converter("UTF-32", "UTF-8").Opened());
}

struct ConversionCase {
    const char* to;
    const char* from;
    std::string input;
    std::string output;
    // The count is in the target's units: 5 for "caf\xE9" into UTF-8 (five bytes), but 2 for "AB"
    // into UTF-16BE (four bytes).
    size_t units; // what iconv answers
};

class Conversions : public testing::TestWithParam<ConversionCase> {};

// 64 bytes is more than any case needs, so every case must consume its whole input and leave
// nothing.
TEST_P(Conversions, ConvertTheWholeInput) {
    const ConversionCase& c = GetParam();
    Converter converter(c.to, c.from);
    ASSERT_TRUE(converter.Opened());
    Converter::Outcome outcome = converter.Convert(c.input, 64);
    EXPECT_EQ(outcome.answer, c.units);
    EXPECT_EQ(outcome.written, c.output);
    EXPECT_EQ(outcome.inputLeft, 0u);
}

// The euro sign as one little-endian UTF-16 unit, which is also what a plain UTF-16 target writes.
const std::string kEuroUtf16LE("\xAC\x20", 2);

// UTF-16BE from UTF-16 swaps each unit's bytes (AC 20 becomes 20 AC, 'A' 00 becomes 00 'A') and
// answers 2 units; the last two cases copy their input unchanged and answer 2 bytes of UTF-8 and 1
// UTF-16 unit.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Conversions,
    testing::Values(ConversionCase{"UTF-16BE", "ISO-8859-1", "AB", std::string("\0A\0B", 4), 2},
                    ConversionCase{"UTF-16LE", "ISO-8859-1", "\xE9", std::string("\xE9\0", 2), 1},
                    ConversionCase{"UTF-8", "ISO-8859-1", "caf\xE9", "caf\xC3\xA9", 5},
                    ConversionCase{"ISO-8859-1", "UTF-8", "caf\xC3\xA9", "caf\xE9", 4},
                    ConversionCase{"UTF-16", "UTF-8", "\xE2\x82\xAC", kEuroUtf16LE, 1},
                    ConversionCase{"UTF-16BE", "UTF8", "\xE2\x82\xAC", "\x20\xAC", 1},
                    ConversionCase{"UTF-8", "UTF-16LE", kEuroUtf16LE, "\xE2\x82\xAC", 3},
                    ConversionCase{"UTF-8", "UTF-16BE", "\x20\xAC", "\xE2\x82\xAC", 3},
                    ConversionCase{"ISO-8859-1", "UTF-16BE", std::string("\0\xFC", 2), "\xFC", 1},
                    ConversionCase{"UTF-16BE", "UTF-16", kEuroUtf16LE + std::string("A\0", 2),
                                   std::string("\x20\xAC\0A", 4), 2},
                    ConversionCase{"UTF-8", "UTF-8", "\xC3\xA9", "\xC3\xA9", 2},
                    ConversionCase{"UTF-16", "UTF-16LE", kEuroUtf16LE, kEuroUtf16LE, 1}));

// U+20AC has no ISO-8859-1 form. Because the whole input converts in one step, even the 'a' before
// it is not written, and no input is consumed, for both a UTF-8 source and a UTF-16BE source.
TEST(CharsetConverter, ACharacterWithoutALatin1FormFailsAndWritesNothing) {
    for (const auto& [from, euro] :
         {std::pair<const char*, std::string>{"UTF-8", "a\xE2\x82\xAC"},
          std::pair<const char*, std::string>{"UTF-16BE", std::string("\0a\x20\xAC", 4)}}) {
        Converter converter("ISO-8859-1", from);
        Converter::Outcome outcome = converter.Convert(euro, 16);
        EXPECT_EQ(outcome.answer, kFailed) << from;
        EXPECT_EQ(outcome.error, EILSEQ) << from;
        EXPECT_EQ(outcome.written, "") << from;
        EXPECT_EQ(outcome.inputLeft, euro.size()) << from;
    }
}

// \xC3 opens a two-byte UTF-8 sequence that '(' cannot continue.
TEST(CharsetConverter, InvalidUtf8Fails) {
    Converter converter("UTF-16", "UTF-8");
    Converter::Outcome outcome = converter.Convert("a\xC3(", 16);
    EXPECT_EQ(outcome.answer, kFailed);
    EXPECT_EQ(outcome.error, EILSEQ);
}

// 'h' takes 1 byte and the euro sign 3, so a 3-byte output is one short: E2BIG leaves all 4 input
// bytes and writes nothing, and the same converter then succeeds when called again with 4 bytes.
TEST(CharsetConverter, AnOutputTooSmallConsumesNothingAndCanBeRetried) {
    Converter converter("UTF-8", "UTF-16LE");
    const std::string input = std::string("h\0", 2) + kEuroUtf16LE; // 1 + 3 bytes in UTF-8
    Converter::Outcome outcome = converter.Convert(input, 3);
    EXPECT_EQ(outcome.answer, kFailed);
    EXPECT_EQ(outcome.error, E2BIG);
    EXPECT_EQ(outcome.inputLeft, input.size());
    EXPECT_EQ(outcome.written, "");
    outcome = converter.Convert(input, 4);
    EXPECT_EQ(outcome.answer, 4u);
    EXPECT_EQ(outcome.written, "h\xE2\x82\xAC");
}

// The copies go unit by unit. 3 bytes of UTF-16 are one whole unit and half of another, so the
// first unit is swapped and written before EINVAL, and 1 byte stays. The Latin-1 copy fills its 2
// bytes with "ab", then fails with E2BIG, leaving 'c'.
TEST(CharsetConverter, UnitByUnitStopsAtAnIncompleteUnitAndAFullOutput) {
    Converter swap("UTF-16BE", "UTF-16");
    Converter::Outcome outcome = swap.Convert(std::string("A\0B", 3), 16);
    EXPECT_EQ(outcome.answer, kFailed);
    EXPECT_EQ(outcome.error, EINVAL);
    EXPECT_EQ(outcome.written, std::string("\0A", 2)) << "the whole unit before it is converted";
    EXPECT_EQ(outcome.inputLeft, 1u);

    Converter copy("ISO-8859-1", "ISO-8859-1");
    outcome = copy.Convert("abc", 2);
    EXPECT_EQ(outcome.error, E2BIG);
    EXPECT_EQ(outcome.written, "ab");
    EXPECT_EQ(outcome.inputLeft, 1u);
}

TEST(CharsetConverter, NoInputResetsAndNullHandlesAreHarmless) {
    Converter converter("UTF-8", "ISO-8859-1");
    ASSERT_TRUE(converter.Opened());
    // A second handle is opened directly so that its fields can be read through IconvHandle, and
    // it is closed by hand.
    iconv_t handle = iconv_open("UTF-8", "ISO-8859-1");
    char* none = nullptr;
    size_t left = 0;
    // A null input pointer and a pointer to a null input both reset the converter and answer 0,
    // leaving start null.
    EXPECT_EQ(iconv(handle, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(iconv(handle, &none, &left, nullptr, nullptr), 0u);
    EXPECT_EQ(static_cast<IconvHandle*>(handle)->start, nullptr);
    EXPECT_EQ(iconv(nullptr, &none, &left, nullptr, nullptr), 0u);
    EXPECT_EQ(iconv_close(handle), 0);
    EXPECT_EQ(iconv_close(nullptr), EINVAL);
    EXPECT_EQ(iconv_close(reinterpret_cast<iconv_t>(-1)), 0);
}

} // namespace
} // namespace vell::windows
