/*
 * Checks table entries, names absent from the table, lowercase spellings, a zero-padded number,
 * the empty string and null; every one outside the table answers 1.
 */
#include "core/texts/charsets.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(CharsetToTextEncoding, MapsNamesExactly) {
    struct Case {
        const char* name;
        int32_t encoding;
    };
    const Case cases[] = {
        {"UTF-8", 1},
        {"UTF8", 1},
        {"US-ASCII", 3},
        {"SJIS", 6},
        {"SJIS-WIN", 7},
        {"ISO-8859-1", 5},
        {"ISO-8859-2", 20},
        {"ISO-8859-9", 24},
        {"ISO-8859-10", 1},
        {"ISO-8859-15", 36},
        {"ISO-8859-16", 1},
        {"WINDOWS-1250", 19},
        {"WINDOWS-1252", 3},
        {"WINDOWS-1257", 25},
        {"WINDOWS-1258", 1},
        {"utf-8", 1},
        {"iso-8859-15", 1},
        {"ISO-8859-015", 1},
        {"", 1},
        {nullptr, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharsetToTextEncoding(c.name), c.encoding) << (c.name ? c.name : "(null)");
}

} // namespace
} // namespace vell
