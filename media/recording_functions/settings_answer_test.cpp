/*
 * Checks ParseSettingsAnswer and NamesItem against the answer syntax. Buttons read without regard
 * to case or surrounding blanks, choices keep their values and mono or stereo become counts, and
 * an unknown key or unreadable value gives no answer.
 */
#include "media/recording_functions/settings_answer.h"

#include <gtest/gtest.h>

namespace vell::recording::functions {
namespace {

TEST(SettingsAnswer, ReadsButtonsAndChoices) {
    EXPECT_TRUE(ParseSettingsAnswer(" Cancel ")->cancel);
    const std::optional<SettingsAnswer> ok = ParseSettingsAnswer("OK");
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->cancel);
    EXPECT_FALSE(ok->fileType || ok->rate || ok->device);

    const std::optional<SettingsAnswer> all = ParseSettingsAnswer(
        "device = Tone (440 Hz); type=AIFF ;format=lpcm; channels=mono; rate=22050; bits=24;");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->device, "Tone (440 Hz)");
    EXPECT_EQ(all->fileType, "AIFF");
    EXPECT_EQ(all->format, "lpcm");
    EXPECT_EQ(all->channels, 1u);
    EXPECT_EQ(all->rate, 22050u);
    EXPECT_EQ(all->bits, 24u);
    EXPECT_EQ(ParseSettingsAnswer("channels=Stereo")->channels, 2u);
    // The parser only reads a count; 3 passes here, and the taker given to RunSettingsDialog
    // decides whether it fits, as TakeChannelChoices does by refusing anything but 1 or 2.
    EXPECT_EQ(ParseSettingsAnswer("channels=3")->channels, 3u) << "the dialog judges the value";
}

TEST(SettingsAnswer, RefusesWhatIsNoAnswer) {
    for (const char* text : {"speed=2", "rate=fast", "rate=22050.5", "bits=", "type AIFF", "rate=-1", "yes"})
        EXPECT_FALSE(ParseSettingsAnswer(text)) << text;
}

TEST(SettingsAnswer, NamesAnItemByItsCodeOrItsName) {
    EXPECT_TRUE(NamesItem("lpcm", "lpcm", "Linear PCM"));
    EXPECT_TRUE(NamesItem("Linear PCM", "lpcm", "Linear PCM"));
    // Trailing blanks of the code may be left out, so "aac" names "aac ".
    EXPECT_TRUE(NamesItem("aac", "aac ", ""));
    EXPECT_TRUE(NamesItem("aac ", "aac ", ""));
    // Codes match case-sensitively, and an empty answer names nothing, even an item whose name is
    // empty.
    EXPECT_FALSE(NamesItem("LPCM", "lpcm", "Linear PCM"));
    EXPECT_FALSE(NamesItem("", "lpcm", ""));
}

} // namespace
} // namespace vell::recording::functions
