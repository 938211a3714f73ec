/*
 * Tests of the small value classes through their wrappers and FM_ entry points. Quad-char codes
 * are checked for reading order, unsigned ordering and index errors. Colours are checked for
 * upsampling and their constants, and character styles for how the enable mask follows each
 * setter. Locales are checked for copying, assignment and deleting a null pointer.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

namespace {

TEST(QuadChar, CodeIsInReadingOrder) {
    host::QuadChar jpeg("JPEG");
    // The first character lands in the high byte, as in 'J' = 0x4A.
    EXPECT_EQ(jpeg.AsUInt32(), 0x4A504547u);
    EXPECT_EQ(jpeg.ToString(), "JPEG");
    EXPECT_EQ(jpeg[0], 'J');
    EXPECT_EQ(jpeg.At(3), 'G');
    host::QuadChar fromCode(0x504E4766u);
    EXPECT_EQ(fromCode.ToString(), "PNGf");
    EXPECT_TRUE(jpeg.IsLess(fromCode));
    EXPECT_TRUE(fromCode.IsGreaterOrEqual(jpeg));
    EXPECT_TRUE(host::QuadChar::CopyOf(jpeg).IsEqual(jpeg));
    fromCode.Assign(jpeg);
    EXPECT_TRUE(fromCode.IsEqual(jpeg));
    // High bytes compare as unsigned.
    EXPECT_TRUE(host::QuadChar('\xA9', 'x', 'y', 'z').IsGreater(jpeg));
}

TEST(QuadChar, IndexOutOfRangeIsAnError) {
    host::QuadChar code("TEXT");
    for (int32_t i : {-1, 4, 100}) {
        HostExceptionRecord err{1, 0};
        // The C entry answers 0 and sets a general error, while the wrapper turns the same failure
        // into a throw.
        EXPECT_EQ(FM_QuadChar_operatorCAR(code.get(), i, &err), 0);
        EXPECT_EQ(err.code, kHostErrorGeneral);
        EXPECT_THROW(code[i], host::HostError);
    }
}

TEST(Color, ComponentsUpsampleAndConstants) {
    host::Color color(255, 128, 0);
    EXPECT_EQ(color.GetAlpha(), 255);
    // 255 * 257 = 65535, the full 16-bit range.
    EXPECT_EQ(color.GetRedUpsample(), 65535);
    EXPECT_EQ(color.GetGreenUpsample(), 128 * 257);
    EXPECT_EQ(color.GetBlueUpsample(), 0);
    color.SetAlpha(1);
    EXPECT_EQ(color.GetAlphaUpsample(), 257);
    // A default colour is opaque black, so it equals the Black constant.
    EXPECT_TRUE(host::Color().IsEqual(host::Color::Black()));
    EXPECT_TRUE(host::Color(255, 255, 255).IsEqual(host::Color::White()));

    // Deleting a constant colour leaves it alone.
    HostExceptionRecord err{1, 0};
    // Delete recognises the constant by address and returns without freeing it, so White stays
    // readable.
    FM_Color_Delete(const_cast<HostColor*>(FM_Color_White()), &err);
    EXPECT_EQ(host::Color::White().GetRed(), 255);
}

TEST(CharacterStyle, EnableMaskFollowsTheParts) {
    host::CharacterStyle style;
    EXPECT_TRUE(style.IsAllDisabled());
    // Setting the font information enables the font, the size and all face bits.
    style.SetFontInformation(2, 0x0001, 18);
    EXPECT_TRUE(style.IsFontEnabled());
    EXPECT_TRUE(style.IsSizeEnabled());
    EXPECT_TRUE(style.IsFaceEnabled(0x0001));
    uint16_t font = 0, face = 0, size = 0;
    style.GetFontInformation(font, face, size);
    EXPECT_EQ(font, 2);
    EXPECT_EQ(face, 1);
    EXPECT_EQ(size, 18);

    style.DisableAllFaces();
    style.EnableFace(0x0004);
    EXPECT_TRUE(style.IsFaceEnabled(0x0004));
    // 0x0005 also asks for bit 0x0001, which DisableAllFaces cleared.
    EXPECT_FALSE(style.IsFaceEnabled(0x0005));
    style.DisableFace(0x0004);
    EXPECT_FALSE(style.IsAnyFaceEnabled());

    style.SetColor(host::Color(1, 2, 3));
    EXPECT_TRUE(style.IsColorEnabled());
    EXPECT_EQ(style.GetColor().GetBlue(), 3);

    host::CharacterStyle copy = host::CharacterStyle::CopyOf(style);
    EXPECT_TRUE(copy.IsEqual(style));
    copy.DisableAll();
    EXPECT_TRUE(copy.IsAllDisabled());
    // Equality compares the enable flags too, so disabling them alone makes the copy unequal.
    EXPECT_TRUE(copy.IsNotEqual(style));
    copy.Assign(style);
    EXPECT_TRUE(copy.IsEqual(style));
}

TEST(Locale, CopiesAndAssignment) {
    host::Locale current(kLocaleCurrent);
    host::Locale copy = host::Locale::CopyOf(current);
    host::Locale other;
    other.Assign(copy);
    HostExceptionRecord err{1, 0};
    // Deleting a null locale records no error.
    FM_Locale_Delete(nullptr, &err);
    EXPECT_EQ(err.code, 0);
}

} // namespace
