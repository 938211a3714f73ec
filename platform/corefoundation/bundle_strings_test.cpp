#include "platform/corefoundation/bundle_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corefoundation {
namespace {

namespace fs = std::filesystem;

// A bundle folder of its own for each test, since tables are read once per bundle.
class BundleStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vell-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        bundle_ = pattern;
    }
    void TearDown() override { fs::remove_all(bundle_); }

    void WriteTable(const std::string& text) {
        std::ofstream(bundle_ / "Localizable.strings", std::ios::binary) << text;
    }

    fs::path bundle_;
};

TEST_F(BundleStringsTest, ReadsEntriesWithEscapesAndComments) {
    WriteTable("\xEF\xBB\xBF/* Generated. */\n"
               "\"String128\" = \"Vellarion\";\n"
               "\"String131\" = \"Say \\\"hi\\\"\\nback\\\\slash\\r\";\n"
               "// a line comment\n"
               "\"String3\"=\"16.0.1\"; \"Same line\" = \"ok\";\n"
               "\"Umlaut\" = \"Gr\xC3\xBC\xC3\x9F"
               "e\";\n");
    EXPECT_EQ(BundleLocalizedString(bundle_, "String128").value(), "Vellarion");
    EXPECT_EQ(BundleLocalizedString(bundle_, "String131").value(), "Say \"hi\"\nback\\slash\r");
    EXPECT_EQ(BundleLocalizedString(bundle_, "String3").value(), "16.0.1");
    EXPECT_EQ(BundleLocalizedString(bundle_, "Same line").value(), "ok");
    EXPECT_EQ(BundleLocalizedString(bundle_, "Umlaut").value(), "Gr\xC3\xBC\xC3\x9F"
                                                                "e");
    EXPECT_FALSE(BundleLocalizedString(bundle_, "String999"));
}

TEST_F(BundleStringsTest, SkipsMalformedEntries) {
    WriteTable("\"broken\" = \"no end;\n"
               "\"missing\" \"equals\";\n"
               "\"good\" = \"yes\";\n"
               "\"unterminated\" = \"runs off the end");
    EXPECT_FALSE(BundleLocalizedString(bundle_, "broken"));
    EXPECT_FALSE(BundleLocalizedString(bundle_, "missing"));
    EXPECT_EQ(BundleLocalizedString(bundle_, "good").value(), "yes");
    EXPECT_FALSE(BundleLocalizedString(bundle_, "unterminated"));
}

TEST_F(BundleStringsTest, ATableIsReadOncePerBundle) {
    WriteTable("\"key\" = \"first\";\n");
    EXPECT_EQ(BundleLocalizedString(bundle_, "key").value(), "first");
    WriteTable("\"key\" = \"second\";\n");
    EXPECT_EQ(BundleLocalizedString(bundle_, "key").value(), "first");
}

TEST_F(BundleStringsTest, ABundleWithoutTableHasNoStrings) {
    EXPECT_FALSE(BundleLocalizedString(bundle_, "String128"));
    EXPECT_FALSE(BundleLocalizedString((bundle_ / "missing").string(), "String128"));
}

TEST(BundleStrings, ReadsTheTableOfThePluginBundle) {
    // The table that the build writes into the plug-in's bundle.
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String128").value(), "Vellarion");
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String3").value(), "16.0.1");
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String201").value(), "Vell_Version( version format )");
}

} // namespace
} // namespace corefoundation
