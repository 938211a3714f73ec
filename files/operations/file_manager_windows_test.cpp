/*
 * Checks the Windows file operations against a scratch folder for each test. Each test builds
 * files with TestFolder and calls the shell-backed FileManager functions through their UTF-8 path
 * API. It then reads back contents and folder listings to show what an operation did or left
 * untouched. Most calls go to the windows-namespace functions, which take a destination folder, a
 * replace flag and an optional new name. One test goes through the shared files layer, which also
 * accepts a target path; failures are compared by err:: codes or raw Win32 codes.
 */
#include "platform/windows/file_operations.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "files/operations/file_manager.h"
#include "files/paths/path_utilities.h"
#include "platform/windows/test_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vell::windows {
namespace {

using testing::TestFolder;
namespace fs = std::filesystem;

// The names in a folder: what a failed operation leaves behind shows here.
std::set<std::string> Names(const fs::path& folder) {
    // A std::set sorts and compares case-sensitively, so expected listings need no order and a
    // name's case, as in report.LNK, is checked exactly; the iterator never yields "." or "..".
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(TestFolder::Utf8(entry.path().filename()));
    return names;
}

class FileOperations : public ::testing::Test {
protected:
    // The functions under test take UTF-8 strings, so each filesystem path is converted before the
    // call.
    std::string U(const fs::path& path) const { return TestFolder::Utf8(path); }
    // gtest builds a new fixture for every test, so each test gets its own TestFolder.
    TestFolder folder_;
};

TEST_F(FileOperations, CopiesFilesAndFoldersUnderTheirOwnOrANewName) {
    folder_.Write("a.txt", "alpha");
    fs::create_directories(folder_ / "tree" / "inner");
    folder_.Write("tree/inner/b.txt", "beta");
    fs::create_directory(folder_ / "out");

    // With replace false and no new name, the item keeps its own name in out.
    ASSERT_EQ(FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out"), false, nullptr), 0);
    const std::string newName = "renamed.txt";
    // A trailing backslash on the destination must still resolve to out, and the given name takes
    // the place of a.txt's.
    ASSERT_EQ(FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out") + "\\", false, &newName), 0);
    ASSERT_EQ(FileManagerCopyItem(U(folder_ / "tree"), U(folder_ / "out"), false, nullptr), 0);

    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "a.txt"), "alpha");
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "renamed.txt"), "alpha");
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "tree" / "inner" / "b.txt"), "beta");
    EXPECT_EQ(TestFolder::Read(folder_ / "a.txt"), "alpha") << "the source stays";
    EXPECT_EQ(Names(folder_ / "out"), (std::set<std::string>{"a.txt", "renamed.txt", "tree"}));
}

TEST_F(FileOperations, ATakenNameIsReplacedOnlyWhenAskedAndNeverByItsOwnSource) {
    folder_.Write("a.txt", "new");
    fs::create_directory(folder_ / "out");
    folder_.Write("out/a.txt", "old");

    // Without replace, a taken name is an error and the existing file keeps its content, as the
    // next line checks.
    EXPECT_EQ(FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out"), false, nullptr).code(),
              err::kCopyTargetExists);
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "a.txt"), "old");
    // Even with replace set, copying a.txt into the folder it already lies in targets itself and
    // is refused.
    EXPECT_EQ(FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_.Path()), true, nullptr).code(),
              err::kCopyTargetExists)
        << "a copy onto its own source";
    EXPECT_EQ(TestFolder::Read(folder_ / "a.txt"), "new");

    ASSERT_EQ(FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out"), true, nullptr), 0);
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "a.txt"), "new");
    EXPECT_EQ(Names(folder_ / "out"), std::set<std::string>{"a.txt"}) << "nothing of the copy left aside";
}

TEST_F(FileOperations, AFailedCopyLeavesTheItemItWouldReplaceAsItWas) {
    fs::create_directories(folder_ / "source");
    folder_.Write("source/readable.txt", "new");
    folder_.Write("source/locked.txt", "new");
    fs::create_directories(folder_ / "out" / "source");
    folder_.Write("out/source/readable.txt", "old");

    // Held open without sharing, the file cannot be read for the copy.
    HANDLE lock = CreateFileW((folder_ / "source" / "locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // The copy runs while locked.txt cannot be read, so it fails partway through a folder whose
    // target out/source already exists and would be replaced.
    const Status status = FileManagerCopyItem(U(folder_ / "source"), U(folder_ / "out"), true, nullptr);
    CloseHandle(lock);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "source" / "readable.txt"), "old");
    EXPECT_EQ(Names(folder_ / "out" / "source"), std::set<std::string>{"readable.txt"});
    EXPECT_EQ(Names(folder_ / "out"), std::set<std::string>{"source"}) << "no temporary copy left";
}

// The shared layer's copy names its target by its own path too; it copies whole items only.
TEST_F(FileOperations, TheSharedLayerCopiesToATargetPath) {
    folder_.Write("a.txt", "alpha");
    fs::create_directory(folder_ / "out");
    folder_.Write("out/taken.txt", "old");

    // With destIsFolder false the destination is the target's own path: the shared layer splits it
    // at its last backslash into the folder out and the name b.txt.
    ASSERT_EQ(
        files::FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out" / "b.txt"), false, false, nullptr),
        0);
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "b.txt"), "alpha");
    EXPECT_EQ(files::FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out" / "taken.txt"), false, false,
                                         nullptr)
                  .code(),
              err::kCopyTargetExists);
    ASSERT_EQ(files::FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out" / "taken.txt") + "\\", false,
                                         true, nullptr),
              0);
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "taken.txt"), "alpha");
    // Any maxLevels other than 0 is refused before a copy is tried, so out gains nothing.
    EXPECT_EQ(
        files::FileManagerCopyItem(U(folder_ / "a.txt"), U(folder_ / "out"), true, false, nullptr, 1).code(),
        err::kNotImplemented);
    EXPECT_EQ(Names(folder_ / "out"), (std::set<std::string>{"b.txt", "taken.txt"}));
}

TEST_F(FileOperations, MovesNeverReplaceAndFoldersStayOutOfThemselves) {
    folder_.Write("a.txt", "alpha");
    folder_.Write("b.txt", "beta");
    fs::create_directories(folder_ / "out" / "deeper");
    folder_.Write("out/b.txt", "taken");

    ASSERT_EQ(FileManagerMoveItem(U(folder_ / "a.txt"), U(folder_ / "out")), 0);
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(folder_ / "a.txt"));

    // A move has no replace flag: a taken name gives kDuplicateName and both files stay as they
    // were.
    EXPECT_EQ(FileManagerMoveItem(U(folder_ / "b.txt"), U(folder_ / "out")).code(), err::kDuplicateName);
    EXPECT_EQ(TestFolder::Read(folder_ / "b.txt"), "beta");
    EXPECT_EQ(TestFolder::Read(folder_ / "out" / "b.txt"), "taken");

    // Moving or copying a folder into its own subfolder is a parameter error.
    EXPECT_EQ(FileManagerMoveItem(U(folder_ / "out"), U(folder_ / "out" / "deeper")).code(),
              err::kParamError);
    EXPECT_EQ(FileManagerCopyItem(U(folder_ / "out"), U(folder_ / "out" / "deeper"), false, nullptr).code(),
              err::kParamError);
    // A missing source yields the raw Win32 code rather than an err:: one.
    EXPECT_EQ(FileManagerMoveItem(U(folder_ / "missing"), U(folder_ / "out")).code(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileOperations, RenamesCheckTheNewName) {
    folder_.Write("a.txt", "alpha");
    folder_.Write("b.txt", "beta");

    // Each bad name is tried for both rename and folder creation: empty and dot names, separators
    // of either kind, a path climbing out with .., and a colon, which on NTFS names an alternate
    // data stream.
    for (const char* bad : {"", ".", "..", "x\\y", "..\\escape.txt", "x/y", "stream:x"}) {
        EXPECT_EQ(FileManagerRenameItem(U(folder_ / "a.txt"), bad).code(), err::kBadName) << bad;
        EXPECT_EQ(FileManagerCreateDirectory(U(folder_.Path()), bad).code(), err::kBadName) << bad;
    }
    EXPECT_EQ(FileManagerRenameItem(U(folder_ / "a.txt"), "b.txt").code(), err::kRenameTargetExists);
    EXPECT_EQ(TestFolder::Read(folder_ / "b.txt"), "beta");

    ASSERT_EQ(FileManagerRenameItem(U(folder_ / "a.txt"), "c.txt"), 0);
    // Windows names compare without case, so C.txt is the item's own name and must not count as
    // taken; the set lists C.txt before b.txt because uppercase letters sort first.
    ASSERT_EQ(FileManagerRenameItem(U(folder_ / "c.txt"), "C.txt"), 0) << "another case of its own name";
    EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"C.txt", "b.txt"}));
}

TEST_F(FileOperations, CreatesFoldersAndShellLinks) {
    ASSERT_EQ(FileManagerCreateDirectory(U(folder_.Path()), "made"), 0);
    EXPECT_TRUE(fs::is_directory(folder_ / "made"));
    // Making an existing folder returns the raw Win32 code, unlike a duplicate link below, which
    // gives kDuplicateName.
    EXPECT_EQ(FileManagerCreateDirectory(U(folder_.Path()), "made").code(), ERROR_ALREADY_EXISTS);

    folder_.Write("target.txt", "t");
    // A link path without an extension gets .LNK added, as the listing below shows, while kept.lnk
    // keeps its name as given.
    ASSERT_EQ(FileManagerCreateAliasFile(U(folder_ / "target.txt"), U(folder_ / "report")), 0);
    ASSERT_EQ(FileManagerCreateAliasFile(U(folder_ / "target.txt"), U(folder_ / "kept.lnk")), 0);
    EXPECT_EQ(FileManagerCreateAliasFile(U(folder_ / "target.txt"), U(folder_ / "kept.lnk")).code(),
              err::kDuplicateName);
    EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"kept.lnk", "made", "report.LNK", "target.txt"}));
    // A nonzero size shows link data was written, not just an empty file.
    EXPECT_GT(fs::file_size(folder_ / "report.LNK"), 0u);
}

TEST_F(FileOperations, RemovesAndTrashesFilesAndFolders) {
    folder_.Write("gone.txt", "x");
    fs::create_directories(folder_ / "gone" / "inner");
    folder_.Write("gone/inner/x.txt", "x");
    ASSERT_EQ(FileManagerRemoveItem(U(folder_ / "gone.txt")), 0);
    ASSERT_EQ(FileManagerRemoveItem(U(folder_ / "gone")), 0);
    EXPECT_TRUE(Names(folder_.Path()).empty());

    // Trashed items go to the recycle bin, which Wine keeps in the home's trash.
    const std::string unique = "trashed-" + std::to_string(GetTickCount64());
    // The tick count makes these names unlikely to match items the trash already holds, since the
    // trash lies outside the test folder.
    folder_.Write(unique + ".txt", "keep me");
    fs::create_directories(folder_ / unique);
    ASSERT_EQ(FileManagerTrashItem(U(folder_ / (unique + ".txt"))), 0);
    ASSERT_EQ(FileManagerTrashItem(U(folder_ / unique)), 0);
    EXPECT_TRUE(Names(folder_.Path()).empty());
    std::optional<std::string> data = GetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(data) << "the Wine session names the home's data folder";
    // Wine exposes the Unix root as drive Z:, so the Unix trash path becomes a Windows path once
    // its slashes turn into backslashes.
    std::string trash = "Z:" + *data + "/Trash/files/";
    std::replace(trash.begin(), trash.end(), '/', '\\');
    EXPECT_EQ(TestFolder::Read(fs::u8path(trash + unique + ".txt")), "keep me")
        << "the file is in the trash, not deleted";
    EXPECT_TRUE(fs::is_directory(fs::u8path(trash + unique)));

    EXPECT_EQ(FileManagerRemoveItem(U(folder_ / "missing")).code(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileOperations, DriveRootsTheWindowsFolderAndTheProfileAreProtected) {
    wchar_t windowsFolder[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windowsFolder, MAX_PATH), 0u);
    std::optional<std::string> home = files::GetHomeFolderPath();
    ASSERT_TRUE(home);
    // The folder that holds the home folder is protected as well.
    const std::string profileParent = U(fs::u8path(*home).parent_path());
    for (const std::string& item :
         {std::string("C:\\"), std::string("C:"), U(windowsFolder), *home, *home + "\\", profileParent}) {
        // Every form, with or without a trailing backslash and a drive written as C: alone, must
        // count as protected and be refused for both removal and trashing.
        EXPECT_TRUE(IsProtectedItem(item)) << item;
        EXPECT_EQ(FileManagerRemoveItem(item).code(), err::kPermissionError) << item;
        EXPECT_EQ(FileManagerTrashItem(item).code(), err::kPermissionError) << item;
    }
    EXPECT_TRUE(fs::is_directory(windowsFolder));
    folder_.Write("plain.txt", "x");
    EXPECT_FALSE(IsProtectedItem(U(folder_ / "plain.txt")));
    // An ordinary folder is not protected, so protection is no blanket refusal of folders.
    EXPECT_FALSE(IsProtectedItem(U(folder_.Path())));
}

TEST_F(FileOperations, PathsOf300CharactersOrMoreAreRefused) {
    const std::string tooLong = "C:\\" + std::string(297, 'a');
    ASSERT_EQ(tooLong.size(), 300u);
    EXPECT_EQ(FileManagerRemoveItem(tooLong).code(), err::kPathTooLong);
    EXPECT_EQ(FileManagerCopyItem(tooLong, U(folder_.Path()), false, nullptr).code(), err::kPathTooLong);
    // The name fills a path of 300: for a folder of 40 characters the name is 259, and 40 + 1
    // backslash + 259 = 300.
    const std::string longName(299 - U(folder_.Path()).size(), 'n');
    EXPECT_EQ(FileManagerCreateDirectory(U(folder_.Path()), longName).code(), err::kPathTooLong);
    // An empty source is a parameter error, not a path-length one.
    EXPECT_EQ(FileManagerCopyItem("", U(folder_.Path()), false, nullptr).code(), err::kParamError);
}

// Nothing is launched here: only items the shell cannot open.
TEST_F(FileOperations, AnItemTheShellCannotOpenAnswersMinus34) {
    // A missing file and a file under a missing folder both give the same code.
    EXPECT_EQ(OpenItemWithShell((folder_ / "missing.txt").wstring()).code(), err::kDiskFull);
    EXPECT_EQ(OpenItemWithShell((folder_ / "missing" / "x.txt").wstring()).code(), err::kDiskFull);
    // An empty path is refused as a parameter error.
    EXPECT_EQ(OpenItemWithShell(L"").code(), err::kParamError);
}

} // namespace
} // namespace vell::windows
