/*
 * Checks the settings text in both directions. The tests cover a round trip through exporter
 * settings, a set of malformed texts that must all give kParamError, format codes in both
 * spellings, and settings atoms that are cut short or whose root claims more bytes than exist.
 */
#include "media/framework/settings_text.h"

#include <gtest/gtest.h>

#include "media/framework/exporters.h"

namespace vell::media {
namespace {

TEST(SettingsText, RoundTrip) {
    ExportSettings settings;
    settings.sampleRate = 22050;
    settings.channels = 1;
    settings.bitsPerSample = 8;
    Result<std::string> text = MakeSettingsText(settings.ToAtoms());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->substr(0, 5), "<hex>");
    EXPECT_EQ(text->substr(text->size() - 6), "</hex>");
    // Everything between the tags must be upper-case hexadecimal digits.
    EXPECT_EQ(text->substr(5, text->size() - 11).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    Result<Bytes> atoms = ReadSettingsText(*text);
    ASSERT_TRUE(atoms);
    Result<ExportSettings> back = ExportSettings::FromAtoms(*atoms);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sampleRate, 22050u);
    EXPECT_EQ(back->channels, 1);
    EXPECT_EQ(back->bitsPerSample, 8);
}

TEST(SettingsText, MalformedTextsAreRefused) {
    // The body is the good text without its five-character opening tag and six-character closing
    // tag.
    const std::string good = *MakeSettingsText(Bytes{1, 2, 3});
    const std::string body = good.substr(5, good.size() - 11);
    // A packed form that claims a huge size, and one that inflates to another size than it claims.
    Bytes huge = *PackSettings(Bytes(10, 7));
    // Setting the top byte of the big-endian count makes it at least 0x7F000000, far above
    // kMaxSettingsBytes.
    huge[0] = 0x7F;
    Bytes shorter = *PackSettings(Bytes(10, 7));
    // The low byte of the count goes from 10 to 11, so the stream inflates to one byte fewer than
    // it claims.
    shorter[3] = 11;
    const std::string cases[] = {
        "",
        "<hex></hex>",                                          // an empty packed form
        body,                                                   // no tags
        " " + good,                                             // the tag not at the start
        good + " ",                                             // text after the closing tag
        "<hex>" + body + "0</hex>",                             // odd length
        "<hex>" + body.substr(0, body.size() - 2) + "ZZ</hex>", // not hexadecimal
        "<hex>" + body + "<hex></hex>",
        "<hex>" + HexText(huge) + "</hex>",
        "<hex>" + HexText(shorter) + "</hex>",
        "<hex>00000003</hex>", // a count without a stream
    };
    for (const std::string& text : cases)
        EXPECT_EQ(ReadSettingsText(text).code(), err::kParamError) << text;
    // The good text itself must still read back as its three bytes.
    EXPECT_EQ(*ReadSettingsText(good), (Bytes{1, 2, 3}));
}

TEST(SettingsText, FormatCodes) {
    EXPECT_EQ(*ParseFormatCode("AIFF"), FourCC("AIFF"));
    EXPECT_EQ(*ParseFormatCode("41494646"), FourCC("AIFF"));
    EXPECT_EQ(*ParseFormatCode("4d503320"), FourCC("MP3 "));
    // Each bad entry is neither four characters nor eight hexadecimal digits, apart from
    // "4149464X", whose last character is not a digit.
    for (const char* bad : {"", "AIF", "AIFFF", "4149464", "414946466", "4149464X"})
        EXPECT_EQ(ParseFormatCode(bad).code(), err::kParamError) << bad;
}

TEST(SettingsText, DamagedSettingsAtomsAreRefused) {
    Bytes atoms = ExportSettings().ToAtoms();
    // A cut at zero bytes, at ten bytes and one byte short of the whole must each be refused.
    for (size_t cut : {size_t(0), size_t(10), atoms.size() - 1}) {
        EXPECT_EQ(ExportSettings::FromAtoms(std::span(atoms.data(), cut)).code(), err::kParamError) << cut;
    }
    atoms[3] = 0xFF; // the root's size beyond the bytes
    EXPECT_EQ(ExportSettings::FromAtoms(atoms).code(), err::kParamError);
}

} // namespace
} // namespace vell::media
