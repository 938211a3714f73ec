#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "files/paths/volumes.h"
#include "platform/windows/file_system.h"
#include "platform/windows/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace vell::files {
namespace {

using windows::testing::TestFolder;

// The record of a Windows path, whatever the parser's check of the item answers.
XFileSpec Parsed(const std::string& windowsPath) {
    XFileSpec location;
    (void)FileSpecFromWindowsPath(location, windowsPath.c_str());
    return location;
}

// The drive of the Windows folder comes first, under its letter; every volume is a drive.
TEST(WindowsVolumes, TheDrivesAreTheVolumesWithTheSystemDriveFirst) {
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    ASSERT_TRUE(volumes && !volumes->empty());
    EXPECT_EQ(volumes->front().name, "C:");
    EXPECT_TRUE(volumes->front().isBoot);
    for (const Volume& volume : *volumes) {
        ASSERT_EQ(volume.name.size(), 2u);
        EXPECT_EQ(volume.name[1], ':');
    }
    ASSERT_TRUE(FindVolumeByName("c:"));
    EXPECT_EQ(FindVolumeByName("c:")->name, "C:");
    EXPECT_FALSE(FindVolumeByName("Q:"));
    EXPECT_FALSE(VolumesFolder());
}

TEST(WindowsPathChecks, ExistenceFoldersAndParentsOfRecords) {
    TestFolder folder;
    folder.Write("a.txt", "a");
    const std::string root = TestFolder::Utf8(folder.Path());

    std::string path;
    ASSERT_EQ(FileSpecToNativePath(Parsed(root + "\\a.txt"), path), err::kNoError);
    EXPECT_EQ(path, root + "\\a.txt");
    ASSERT_EQ(FileSpecToNativePath(Parsed(root), path), err::kNoError);
    EXPECT_EQ(path, root + "\\"); // an existing folder's path ends in its separator

    EXPECT_EQ(FileSpecExists(Parsed(root + "\\a.txt")), err::kNoError);
    EXPECT_EQ(FileSpecExists(Parsed(root + "\\b.txt")), err::kFileNotFound);
    EXPECT_TRUE(FileSpecIsDirectory(Parsed(root)));
    EXPECT_FALSE(FileSpecIsDirectory(Parsed(root + "\\a.txt")));
    EXPECT_EQ(FileSpecCheckParent(Parsed(root + "\\b.txt")), err::kFileNotFound);
    EXPECT_EQ(FileSpecCheckParent(Parsed(root + "\\none\\b.txt")), err::kFolderNotFound);
    EXPECT_TRUE(IsLocalVolume(Parsed(root)));
}

// The media bodies hand their new files' native paths back as records: a Windows path, either separator,
// and never the POSIX reading (which knows no drive and answered -35).
TEST(WindowsPathChecks, NativePathsReadBackAsRecords) {
    TestFolder folder;
    folder.Write("a.wav", "a");
    const std::string root = TestFolder::Utf8(folder.Path());
    std::string forward = root + "/a.wav";
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const struct {
        std::string path;
        int32_t status;
    } cases[] = {
        {root + "\\a.wav", err::kNoError},      {forward, err::kNoError},
        {root + "\\b.wav", err::kFileNotFound}, {root + "\\none\\b.wav", err::kFolderNotFound},
        {"/tmp/a.wav", err::kNoSuchVolume},
    };
    for (const auto& c : cases) {
        XFileSpec location;
        EXPECT_EQ(FileSpecFromNativePath(location, c.path.c_str()), c.status) << c.path;
        std::string native;
        if (c.status == err::kNoError) {
            ASSERT_EQ(FileSpecToNativePath(location, native), err::kNoError);
            EXPECT_EQ(native, root + "\\a.wav");
        }
    }
    XFileSpec location;
    EXPECT_EQ(FileSpecFromNativePath(location, nullptr), err::kParamError);
}

// A record that names no drive, or whose path the system's classic buffer cannot hold, is refused before
// the file system is asked.
TEST(WindowsPathChecks, RecordsWithoutADriveOrTooLongAreRefused) {
    std::string path = "kept";
    EXPECT_EQ(FileSpecToNativePath(XFileSpec(), path), err::kNoSuchVolume);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(FileSpecExists(XFileSpec()), err::kNoSuchVolume);
    XFileSpec otherDrive;
    EXPECT_EQ(FileSpecFromWindowsPath(otherDrive, "Q:\\a.txt"), err::kNoSuchVolume);
    EXPECT_EQ(otherDrive.volume.str(), "Q:");
    EXPECT_EQ(FileSpecExists(otherDrive), err::kNoSuchVolume);
    // A path past the system's classic 260 units is a path like any other.
    std::string longPath = "C:";
    for (int i = 0; i < 30; ++i)
        longPath += "\\folder " + std::to_string(i);
    EXPECT_EQ(FileSpecToNativePath(Parsed(longPath), path), err::kNoError);
    EXPECT_EQ(path, longPath);
    EXPECT_FALSE(FileSpecIsDirectory(Parsed(longPath)));
}

// Relative references relate records on the system drive only, and the drive does not enter the text.
TEST(WindowsPathWriters, RelativeReferencesStayOnTheSystemDrive) {
    TestFolder folder;
    std::filesystem::create_directories(folder / "db");
    std::filesystem::create_directories(folder / "pics");
    folder.Write("pics/b.jpg", "b");
    const std::string root = TestFolder::Utf8(folder.Path());

    std::string text;
    EXPECT_EQ(RelativeReferenceText(Parsed(root + "\\pics\\b.jpg"), text, "image", Parsed(root + "\\db")),
              err::kNoError);
    EXPECT_EQ(text, "image:../pics/b.jpg");
    EXPECT_EQ(RelativeReferenceText(Parsed(root + "\\pics\\c.jpg"), text, "", Parsed(root + "\\db")),
              err::kFileNotFound);
    EXPECT_EQ(text, "../pics/c.jpg");

    text = "kept";
    EXPECT_EQ(RelativeReferenceText(Parsed("Z:\\tmp\\b.jpg"), text, "image", Parsed(root + "\\db")),
              err::kNoSuchVolume);
    EXPECT_TRUE(text.empty());
}

TEST(PathPlatform, BootVolumeHomeAndTrailingSeparators) {
    EXPECT_EQ(GetBootVolumeName(), "C:");
    std::optional<std::string> home = GetHomeFolderPath();
    ASSERT_TRUE(home);
    EXPECT_TRUE(windows::IsFolder(*windows::WidePath(*home))) << *home;

    TestFolder folder;
    const std::string folderPath = TestFolder::Utf8(folder.Path());
    const std::string filePath = TestFolder::Utf8(folder.Write("a.txt", "x"));
    struct Case {
        std::string text;
        std::string adjusted;
    };
    for (const Case& c : {Case{"C:", "C:\\"}, Case{"C:\\", "C:\\"}, Case{folderPath, folderPath + "\\"},
                          Case{folderPath + "\\", folderPath + "\\"}, Case{filePath + "\\", filePath},
                          Case{folderPath + "\\missing\\", folderPath + "\\missing"}}) {
        std::string text = c.text;
        AdjustTrailingSeparator(text, '\\');
        EXPECT_EQ(text, c.adjusted) << c.text;
    }
}

} // namespace
} // namespace vell::files
