/*
 * Tests the Windows file-system helpers against real items in a temporary folder. It covers path
 * conversion and its limits, existence statuses, extensions, item information text, item
 * properties written into host data, the drive list and folder listings. Results that depend on
 * the machine, such as the time zone or the code page, are matched loosely or skipped.
 */
#include "windows/file_system.h"

#include "base/error_codes.h"
#include "files/operations/item_info.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"
#include "windows/test_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <regex>
#include <set>
#include <sstream>

namespace vell::windows {
namespace {

using testing::TestFolder;

// Splits text at carriage returns into a set, so the checks do not depend on the order the
// system's search returns names in.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line, '\r');)
        lines.insert(line);
    return lines;
}

// A shell link at linkPath to target, made with the shell's own link object.
bool MakeShellLink(const std::filesystem::path& target, const std::filesystem::path& linkPath) {
    // Sets up COM for the link object; the link is saved only if setting the target, getting the
    // file interface and saving all succeed.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(link->SetPath(target.c_str())) &&
                 SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    link->Release();
    CoUninitialize();
    return saved;
}

TEST(WidePaths, TheClassicBufferHolds259UnitsAndItsNul) {
    // "C:\" and 256 letters make 259 one-unit characters, the most that fits with the terminating
    // nul.
    const std::string fits = "C:\\" + std::string(256, 'a');
    ASSERT_EQ(fits.size(), 259u);
    EXPECT_EQ(WidePath(fits)->size(), 259u);
    const std::string tooLong = fits + "\xC3\xA9"; // 260 units: one more than fits
    EXPECT_EQ(WidePath(tooLong).code(), err::kPathTooLong);
    EXPECT_EQ(WidePathAnyLength(tooLong)->size(), 260u);
    // Each two-byte sequence becomes one wide unit, and the four-byte one becomes a surrogate
    // pair.
    EXPECT_EQ(*WidePath("C:\\Gr\xC3\xBC\xC3\x9F"
                        "e\\\xF0\x9F\x98\x80"),
              L"C:\\Gr\u00FC\u00DFe\\\U0001F600");
    // A 0xFF byte never occurs in valid UTF-8, so the conversion fails with the system's error.
    EXPECT_EQ(WidePath("C:\\\xFF").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(WidePaths, AnsiPathsRefuseWhatTheCodePageCannotHold) {
    EXPECT_EQ(*UTF8ToANSI("C:\\plain\\a.txt"), "C:\\plain\\a.txt");
    if (GetACP() == CP_UTF8)
        GTEST_SKIP() << "the code page is UTF-8, which holds everything";
    // A with macron: the system would write "A" and so name another file.
    EXPECT_EQ(UTF8ToANSI("C:\\\xC4\x80.txt").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(UTF8ToANSI("C:\\\xFF").code(), static_cast<int32_t>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Existence, MissingItemsAndMissingFolders) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("a.txt", "x");
    EXPECT_EQ(PathStatus(file.wstring()), err::kNoError);
    EXPECT_EQ(PathStatus((folder / "missing.txt").wstring()), err::kFileNotFound);
    // The missing "none" folder makes the system answer path-not-found, which maps to
    // kFolderNotFound.
    EXPECT_EQ(PathStatus((folder / "none" / "missing.txt").wstring()), err::kFolderNotFound);
    EXPECT_EQ(ParentStatus(file.wstring()), err::kNoError);
    EXPECT_EQ(ParentStatus((folder / "missing.txt").wstring()), err::kFileNotFound);
    EXPECT_EQ(ParentStatus((folder / "none" / "missing.txt").wstring()), err::kFolderNotFound);
    EXPECT_TRUE(IsFolder(folder.Path().wstring()));
    EXPECT_FALSE(IsFolder(file.wstring()));
    EXPECT_FALSE(IsFolder((folder / "missing").wstring()));
}

TEST(PathPlatform, BootVolumeHomeAndTrailingSeparators) {
    // Expects the system volume to be "C:", so this holds only on machines set up that way.
    EXPECT_EQ(GetBootVolumeName(), "C:");
    std::optional<std::string> home = GetHomeFolderPath();
    ASSERT_TRUE(home);
    EXPECT_TRUE(IsFolder(*WidePath(*home))) << *home;

    TestFolder folder;
    const std::string folderPath = TestFolder::Utf8(folder.Path());
    const std::string filePath = TestFolder::Utf8(folder.Write("a.txt", "x"));
    struct Case {
        std::string text;
        std::string adjusted;
    };
    // The cases expect drives and folders to gain a trailing backslash, and files and missing
    // items to lose it.
    for (const Case& c : {Case{"C:", "C:\\"}, Case{"C:\\", "C:\\"}, Case{folderPath, folderPath + "\\"},
                          Case{folderPath + "\\", folderPath + "\\"}, Case{filePath + "\\", filePath},
                          Case{folderPath + "\\missing\\", folderPath + "\\missing"}}) {
        std::string text = c.text;
        AdjustTrailingSeparator(text, '\\');
        EXPECT_EQ(text, c.adjusted) << c.text;
    }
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
    EXPECT_FALSE(IsShellLinkName(L"lnk"));
}

TEST(ItemInformation, FilesAndFolders) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("photo.JPG", std::string(1234, 'x'));
    // 2001-02-03 04:05:06 UTC as the last write: minutes and seconds do not depend on the time zone.
    SYSTEMTIME moment{2001, 2, 6, 3, 4, 5, 6, 0};
    FILETIME written{};
    ASSERT_TRUE(SystemTimeToFileTime(&moment, &written));
    // Opened only with the right to change attributes, which is enough to set the last write time.
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    // Read-only and hidden make the Locked and Invisible lines read 1.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    Result<std::string> info = ItemInfoText(file.wstring());
    ASSERT_TRUE(info);
    // The hour may shift with the time zone and the date may move by a day, so only the minutes,
    // seconds, year and a narrow range of months are fixed.
    const std::regex form("Created: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\r"
                          "Modified: \\d\\d-0[23]-2001 \\d\\d:05:06\\r"
                          "Invisible: 1\\rDirectory: 0\\r"
                          "Data size \\(b\\): 1234\\rLocked: 1\\rAlias: 0\\rType: JPG\\r");
    EXPECT_TRUE(std::regex_match(*info, form)) << *info;

    Result<std::string> folderInfo = ItemInfoText(folder.Path().wstring());
    ASSERT_TRUE(folderInfo);
    EXPECT_THAT(*folderInfo, ::testing::EndsWith("\rInvisible: 0\rDirectory: 1\r"));
    // A missing item gives the raw system error, not the mapped kFileNotFound.
    EXPECT_EQ(ItemInfoText((folder / "missing").wstring()).code(),
              static_cast<int32_t>(ERROR_FILE_NOT_FOUND));

    const std::filesystem::path link = folder.Write("shortcut.lnk", "not really a link");
    // Any .lnk name counts as an alias in this text, even when the content is not a link.
    EXPECT_THAT(*ItemInfoText(link.wstring()), ::testing::HasSubstr("\rAlias: 1\rType: lnk\r"));
}

// The text, number or boolean a property leaves in a result.
std::string ResultText(const host::Data& data) {
    return data.GetAsText().ToUTF8();
}

TEST(ItemProperties, SizesFlagsAndErrors) {
    TestFolder folder;
    const std::wstring file = folder.Write("a.txt", "hello").wstring();
    host::Data result;
    // The size of "hello" comes back as the text "5", tagged as text rather than as a number.
    EXPECT_EQ(FileManagerItemProperty(file, kPropertyDataSize, result.get()), err::kNoError);
    EXPECT_EQ(ResultText(result), "5");
    EXPECT_EQ(result.GetNativeType(), kNativeText);

    EXPECT_EQ(FileManagerItemProperty(folder.Path().wstring(), kPropertyIsDirectory, result.get()), 0);
    EXPECT_EQ(result.GetNativeType(), kNativeBoolean);
    EXPECT_EQ(ResultText(result), "1");
    EXPECT_EQ(FileManagerItemProperty(file, kPropertyIsDirectory, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
    EXPECT_EQ(FileManagerItemProperty(file, kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(FileManagerItemProperty(file, kPropertyIsLocked, result.get()), 0);
    EXPECT_EQ(ResultText(result), "1");

    EXPECT_EQ(FileManagerItemProperty(file, kPropertyModificationDate, result.get()), 0);
    EXPECT_EQ(result.GetNativeType(), kNativeDate);
    // A missing item: its dates and size are the number 0.
    EXPECT_EQ(FileManagerItemProperty((folder / "missing").wstring(), kPropertyCreationDate, result.get()),
              0);
    EXPECT_EQ(ResultText(result), "0");

    for (int32_t property : {kPropertyResourceSize, kPropertyMacCreator, kPropertyMacType})
        EXPECT_EQ(FileManagerItemProperty(file, property, result.get()), err::kNotImplemented) << property;
    // 0 and 62 fall outside 1 to 61, while 4 lies inside that range, so its kParamError must come
    // from the switch's default.
    for (int32_t property : {0, 4, 62})
        EXPECT_EQ(FileManagerItemProperty(file, property, result.get()), err::kParamError) << property;
    // An empty path is refused before any system call.
    EXPECT_EQ(FileManagerItemProperty(L"", kPropertyDataSize, result.get()), err::kParamError);
}

TEST(ItemProperties, AShellLinkIsAnAliasWhenItResolves) {
    TestFolder folder;
    const std::filesystem::path target = folder.Write("target.txt", "x");
    const std::filesystem::path link = folder / "target.lnk";
    ASSERT_TRUE(MakeShellLink(target, link));
    host::Data result;
    EXPECT_EQ(FileManagerItemProperty(link.wstring(), kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "1");
    const std::wstring broken = folder.Write("broken.LNK", "not a link").wstring();
    // The upper-case name still passes the case-insensitive name test, so the 0 comes from the
    // link failing to load or resolve.
    EXPECT_EQ(FileManagerItemProperty(broken, kPropertyIsAlias, result.get()), 0);
    EXPECT_EQ(ResultText(result), "0");
}

TEST(Drives, RootsJoinedByBars) {
    std::optional<std::string> drives = LogicalDrivesText();
    ASSERT_TRUE(drives);
    // Each root must be a letter, a colon and a backslash, joined by bars, and the length check
    // matches the 100-unit limit on the joined text.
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
    // Made hidden so that it drops out of the short listing and carries "~" in the full one.
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::filesystem::create_directory(folder / "sub");

    EXPECT_EQ(Lines(FolderListing(folder.Path().wstring(), false)),
              (std::set<std::string>{"a.txt", "\xC3\xA9t\xC3\xA9.txt"}));
    // The trailing backslash checks that no second separator is added; only the full listing shows
    // the marked folder, hidden file and link.
    EXPECT_EQ(Lines(FolderListing(folder.Path().wstring() + L"\\", true)),
              (std::set<std::string>{"a.txt", "\xC3\xA9t\xC3\xA9.txt", "^b.lnk", "~secret", "\xC6\x92sub"}));
    // A missing folder gives an empty listing rather than an error.
    EXPECT_EQ(FolderListing((folder / "missing").wstring(), true), "");
}

} // namespace
} // namespace vell::windows
