// What the Windows form of the converters adds to their shared tests (core/texts/text_converters_test.cpp).
#include "core/texts/text_converters.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(WindowsTextConverters, InvalidUtf8IsRefusedNotEmptied) {
    // An invalid path must not become the empty text, which would name the default folder.
    EXPECT_FALSE(UTF8ToUTF16("C:\\\xFF\\a.txt", 9));
    EXPECT_FALSE(UTF8ToUTF16("\xED\xA0\x80", 3)) << "an encoded surrogate";
    EXPECT_FALSE(UTF8ToLatin1("\xC3", 1));
}

TEST(WindowsTextConverters, NoBestFitInLatin1) {
    // The system would map these to similar letters; they have no Latin-1 form of their own.
    EXPECT_FALSE(UTF8ToLatin1("\xC4\x80", 2)) << "A with macron";
    EXPECT_FALSE(UTF8ToLatin1("*\xE2\x80\x9C", 4)) << "a typographic quote";
    EXPECT_EQ(UTF8ToLatin1("*", 1).value(), "*");
}

} // namespace
} // namespace vell
