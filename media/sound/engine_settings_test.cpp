/*
 * Checks that tag lookup ignores case, keeps the get and set tables apart and does not trim
 * blanks, that the version text is "750", and that display rounding floors to hundredths without
 * losing 0.7 or 0.29.
 */
#include "media/sound/engine_settings.h"

#include <gtest/gtest.h>

namespace vell::sound {
namespace {

TEST(EngineSettings, TagsOfBothTables) {
    EXPECT_EQ(FindGetTag("QuickTime"), EngineTag::kFrameworkVersion);
    EXPECT_EQ(FindGetTag("quicktime-version"), EngineTag::kFrameworkVersion);
    EXPECT_EQ(FindGetTag("EarlierQTCompatibility"), EngineTag::kReferenceMovieWorkaround);
    EXPECT_EQ(FindGetTag("playstatus"), EngineTag::kPlayStatus);
    EXPECT_EQ(FindGetTag("loglevel"), std::nullopt);
    EXPECT_EQ(FindSetTag("loglevel"), EngineTag::kLogLevel);
    EXPECT_EQ(FindSetTag("recording"), std::nullopt);
    // The trailing blank is not trimmed, so no tag matches.
    EXPECT_EQ(FindSetTag("volume "), std::nullopt);
}

TEST(EngineSettings, VersionText) {
    EXPECT_EQ(FrameworkVersionText(), "750");
}

TEST(EngineSettings, SettingsReadBackToTheHundredth) {
    EXPECT_DOUBLE_EQ(SettingForDisplay(0.7f), 0.7);
    EXPECT_DOUBLE_EQ(SettingForDisplay(0.456f), 0.45);
    EXPECT_DOUBLE_EQ(SettingForDisplay(1.0f), 1.0);
    EXPECT_DOUBLE_EQ(SettingForDisplay(-0.5f), -0.5);
    EXPECT_DOUBLE_EQ(SettingForDisplay(0.29f), 0.29);
}

} // namespace
} // namespace vell::sound
