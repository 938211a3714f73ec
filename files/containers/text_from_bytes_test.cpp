/*
 * Runs SetTextResultFromFileBytes over a table of cases, each giving input bytes, the expected
 * UTF-16 text and an optional host encoding, and names each instance after its name field. The
 * table covers each byte-order mark, a dropped odd byte, a surrogate pair, marks too short to
 * count, native and Latin-1 bytes, and empty input.
 */
#include "files/containers/text_from_bytes.h"

#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::files {
namespace {

// bytes is a std::string built with explicit lengths where the literal holds zero bytes, which a
// plain literal would cut short.
struct BytesCase {
    const char* name;
    std::string bytes;
    std::u16string text;
    // Defaults to 0, the native encoding, for cases that name none.
    int32_t encoding = 0;
};

class TextFromBytes : public ::testing::TestWithParam<BytesCase> {};

// Besides the text, every case checks that the result is stored as native text.
TEST_P(TextFromBytes, DecodesByTheByteOrderMark) {
    const BytesCase& c = GetParam();
    host::Data result;
    ASSERT_EQ(SetTextResultFromFileBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                         result.get(), c.encoding),
              0);
    EXPECT_EQ(result.GetNativeType(), kNativeText);
    EXPECT_EQ(result.GetAsText().ToU16(), c.text);
}

// The lambda turns each case's name field into the instance name, so the names must stay unique
// and made only of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFromBytes,
    ::testing::Values(
        BytesCase{"Utf8Mark",
                  "\xEF\xBB\xBF"
                  "caf\xC3\xA9",
                  u"caf\u00E9"},
        BytesCase{"Utf8MarkAlone", "\xEF\xBB\xBF", u"\uFEFF"}, // shorter than 4 bytes: native text
        BytesCase{"Utf16LE",
                  std::string("\xFF\xFE"
                              "a\0\xE9\0",
                              6),
                  u"a\u00E9"},
        BytesCase{"Utf16LEOddByteDropped",
                  std::string("\xFF\xFE"
                              "a\0b",
                              5),
                  u"a"},
        BytesCase{"Utf16LESurrogatePair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600"},
        BytesCase{"Utf16BE", std::string("\xFE\xFF\0a\0\xE9", 6), u"a\u00E9"},
        BytesCase{"Utf16MarkAlone", "\xFF\xFE", u"\u00FF\u00FE", 5}, // too short: the bytes as they are
        BytesCase{"Native", "plain text", u"plain text"}, BytesCase{"Latin1", "caf\xE9", u"caf\u00E9", 5},
        BytesCase{"Empty", "", u""}),
    [](const ::testing::TestParamInfo<BytesCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace vell::files
