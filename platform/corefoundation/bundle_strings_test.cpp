/*
 * Tests the strings-table reader on files written into a fresh temporary folder per test: escapes,
 * comments and two entries on one line, skipping of malformed entries, the once-per-bundle cache,
 * missing tables, and the table the build puts into the plug-in bundle when there is one.
 */
#include "platform/corefoundation/bundle_strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vell::platform::corefoundation {
namespace {

namespace fs = std::filesystem;

// A bundle folder of its own for each test, since tables are read once per bundle.
class BundleStringsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int count = 0;
        // The process id and a counter give each test a path not used before, since a table cached
        // for a reused path would answer instead of the new file.
        folder_ = fs::temp_directory_path() /
                  ("vell-bundle-" + std::to_string(getpid()) + "-" + std::to_string(++count));
        ASSERT_TRUE(fs::create_directory(folder_));
        bundle_ = folder_.string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteTable(const std::string& text) {
        // Binary mode writes the bytes unchanged.
        std::ofstream(folder_ / "Localizable.strings", std::ios::binary) << text;
    }

    fs::path folder_;
    std::string bundle_;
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
    // The literal is split before the e because a hex escape would otherwise take the e as one
    // more hex digit.
    EXPECT_EQ(BundleLocalizedString(bundle_, "Umlaut").value(), "Gr\xC3\xBC\xC3\x9F"
                                                                "e");
    EXPECT_FALSE(BundleLocalizedString(bundle_, "String999"));
}

TEST_F(BundleStringsTest, SkipsMalformedEntries) {
    // The first value has no closing quote on its line, so it runs on to the quote that opens
    // "missing"; the ';' expected next is absent, and the parser skips to the end of that second
    // line, losing both entries. The last value runs off the end and is dropped.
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
    // The rewritten file is never read: the first lookup cached the table.
    EXPECT_EQ(BundleLocalizedString(bundle_, "key").value(), "first");
}

TEST_F(BundleStringsTest, ABundleWithoutTableHasNoStrings) {
    EXPECT_FALSE(BundleLocalizedString(bundle_, "String128"));
    // A folder that does not exist yields no strings, like a folder without a table.
    EXPECT_FALSE(BundleLocalizedString((folder_ / "missing").string(), "String128"));
}

TEST(BundleStrings, ReadsTheTableOfThePluginBundle) {
    // The table that the build writes into the plug-in's bundle, where the tree builds the bundle.
    if (!fs::exists(fs::path(VELL_BUNDLE_DIR) / "Localizable.strings"))
        GTEST_SKIP() << "this build makes no plug-in bundle";
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String128").value(), "Vellarion");
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String3").value(), "16.0.1");
    EXPECT_EQ(BundleLocalizedString(VELL_BUNDLE_DIR, "String201").value(), "Vell_Version( version format )");
}

} // namespace
} // namespace vell::platform::corefoundation
