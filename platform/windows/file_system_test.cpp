/*
 * Tests the Windows file-system helpers: the UTF-16 and code-page path conversions, the existence
 * statuses, short extensions and link names, the drive text and folder listings. Listings come
 * back in the system's order, so Lines turns them into sets before comparing. TestFolder provides
 * a temporary folder for the tests that need real items.
 */
#include "platform/windows/file_system.h"

#include "base/error_codes.h"
#include "platform/windows/test_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace vell::windows {
namespace {

using testing::TestFolder;

// Splits on the carriage returns FolderListing puts between names; the set ignores the system's
// order.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line, '\r');)
        lines.insert(line);
    return lines;
}

TEST(WidePaths, TheClassicBufferHolds259UnitsAndItsNul) {
    // 3 plus 256 characters is 259 units, the most the 260-unit buffer holds with its NUL.
    const std::string fits = "C:\\" + std::string(256, 'a');
    ASSERT_EQ(fits.size(), 259u);
    EXPECT_EQ(WidePath(fits)->size(), 259u);
    const std::string tooLong = fits + "\xC3\xA9"; // 260 units: one more than fits
    EXPECT_EQ(WidePath(tooLong).code(), err::kPathTooLong);
    EXPECT_EQ(WidePathAnyLength(tooLong)->size(), 260u);
    EXPECT_EQ(*WidePath("C:\\Gr\xC3\xBC\xC3\x9F"
                        "e\\\xF0\x9F\x98\x80"),
              L"C:\\Gr\u00FC\u00DFe\\\U0001F600");
    // Bad UTF-8 fails in the UTF-16 conversion with the system's 1113, not with a path status.
    EXPECT_EQ(WidePath("C:\\\xFF").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(WidePaths, AnsiPathsRefuseWhatTheCodePageCannotHold) {
    EXPECT_EQ(*UTF8ToANSI("C:\\plain\\a.txt"), "C:\\plain\\a.txt");
    // A UTF-8 code page holds every character, so nothing can be refused there and the rest is
    // skipped.
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the code page is UTF-8, which holds everything";
    // A with macron: the system would write "A" and so name another file.
    EXPECT_EQ(UTF8ToANSI("C:\\\xC4\x80.txt").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(UTF8ToANSI("C:\\\xFF").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Existence, MissingItemsAndMissingFolders) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("a.txt", "x");
    EXPECT_EQ(PathStatus(file.wstring()).code(), err::kNoError);
    EXPECT_EQ(PathStatus((folder / "missing.txt").wstring()).code(), err::kFileNotFound);
    // A missing folder on the way gives -120 directly from the system's "path not found".
    EXPECT_EQ(PathStatus((folder / "none" / "missing.txt").wstring()).code(), err::kFolderNotFound);
    EXPECT_EQ(ParentStatus(file.wstring()).code(), err::kNoError);
    EXPECT_EQ(ParentStatus((folder / "missing.txt").wstring()).code(), err::kFileNotFound);
    EXPECT_EQ(ParentStatus((folder / "none" / "missing.txt").wstring()).code(), err::kFolderNotFound);
    EXPECT_TRUE(IsFolder(folder.Path().wstring()));
    EXPECT_FALSE(IsFolder(file.wstring()));
    EXPECT_FALSE(IsFolder((folder / "missing").wstring()));
}

TEST(ShortExtensions, TakeAtMostThreeCharactersAfterTheLastDot) {
    for (const auto& [name, extension] : {std::pair<const char*, const char*>{"report.LNK", "LNK"},
                                          {"a.b.jpeg", "jpe"},
                                          {"noextension", ""},
                                          {"trailing.", ""},
                                          {".hidden", "hid"}}) {
        EXPECT_EQ(ShortExtension(name), extension) << name;
    }
    EXPECT_TRUE(IsShellLinkName(L"C:\\x\\Report.LnK"));
    EXPECT_FALSE(IsShellLinkName(L"C:\\x\\report.lnkx"));
    // Shorter than the four characters of ".lnk", so it never matches.
    EXPECT_FALSE(IsShellLinkName(L"lnk"));
}

TEST(Drives, RootsJoinedByBars) {
    std::optional<std::string> drives = LogicalDrivesText();
    ASSERT_TRUE(drives);
    // Roots of the form "X:\" joined by single bars, with no bar at either end.
    EXPECT_TRUE(std::regex_match(*drives, std::regex("[A-Z]:\\\\(\\|[A-Z]:\\\\)*"))) << *drives;
    EXPECT_NE(drives->find("C:\\"), std::string::npos) << *drives;
    EXPECT_LE(drives->size(), 100u);
}

TEST(Listings, MarkOrLeaveOutFoldersHiddenItemsAndLinks) {
    TestFolder folder;
    folder.Write("a.txt", "");
    folder.Write("b.lnk", "");
    folder.Write(u8"\u00E9t\u00E9.txt", "");
    const std::filesystem::path hidden = folder.Write("secret", "");
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::filesystem::create_directory(folder / "sub");

    // Without listAll the folder, the hidden file and the link are all left out.
    EXPECT_EQ(Lines(FolderListing(folder.Path().wstring(), false)),
              (std::set<std::string>{"a.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    // The trailing backslash shows that no second separator is added; each left-out item comes
    // back with its mark.
    EXPECT_EQ(Lines(FolderListing(folder.Path().wstring() + L"\\", true)),
              (std::set<std::string>{"a.txt", "\xC3\xA9t\xC3\xA9.txt", "^b.lnk", "~secret", "\xC6\x92sub"}));
    // A folder that cannot be searched lists nothing, rather than returning an error.
    EXPECT_EQ(FolderListing((folder / "missing").wstring(), true), "");
}

} // namespace
} // namespace vell::windows
