/*
 * Checks the parsers against a sandbox whose boot volume is named Linux, with a mounted volume
 * Data holding x/b.jpg and a home folder holding Documents. Each test compares a parser's status
 * with the Describe text of the record it leaves, so records that are filled on a failing status
 * are checked too. The cases cover absolute POSIX paths, links into a volume, tilde expansion, the
 * router's choice by shape, relative resolvers and their base, database-style texts and their
 * prefixes, capacity limits, a bad boot volume name, and references and aliases.
 */
#include "files/paths/path_parsers.h"

#include "base/error_codes.h"
#include "files/paths/path_writers.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::files {
namespace {

using testing::ScopedEnv;
using testing::WriteFile;

// "volume|folder/folder|name" with "#boot" or "#unc" behind for the flags.
std::string Describe(const XFileSpec& location) {
    // An empty folder chain or name leaves its field empty, so a volume root reads "Data||" and
    // the boot root "Linux||#boot".
    std::string text = location.volume.str() + "|";
    for (uint32_t i = 0; i < location.folders.Count(); ++i)
        text += (i > 0 ? "/" : "") + location.folders.At(i);
    text += "|" + location.name.str();
    if (location.flags & XFileSpec::kOnBootVolume)
        text += "#boot";
    if (location.flags & XFileSpec::kUncLocation)
        text += "#unc";
    return text;
}

namespace fs = std::filesystem;

class PathParsers : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.Data() / "x");
        fs::create_directories(box.Home() / "Documents");
        WriteFile(box.Data() / "x" / "b.jpg", "jpeg");
        // dataX is the base folder of the router and relative cases below.
        ASSERT_EQ(FileSpecFromPOSIXPath(dataX, (box.Data() / "x").c_str()), err::kNoError);
        ASSERT_EQ(FileSpecFromPOSIXPath(dataRoot, box.Data().c_str()), err::kNoError);
    }

    // The sandbox root's folders as the record holds them ("tmp/vell-XXXXXX").
    std::string RootFolders() const { return box.Root().relative_path().string(); }

    testing::Sandbox box;
    XFileSpec dataX;    // the folder x on the volume Data
    XFileSpec dataRoot; // the root of the volume Data
};

TEST_F(PathParsers, PosixPathsOnTheBootVolumeAndInTheVolumesFolder) {
    XFileSpec out;
    // The sandbox root is on no mounted volume, so a home path falls to the boot volume with the
    // whole path as folders; a.txt is never written, hence kFileNotFound with the record still
    // filled.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Home() / "Documents" / "a.txt").c_str()), err::kFileNotFound);
    EXPECT_EQ(Describe(out), "Linux|" + RootFolders() + "/home/Documents|a.txt#boot");

    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Data() / "x" / "b.jpg").c_str()), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x|b.jpg");

    EXPECT_EQ(FileSpecFromPOSIXPath(out, box.Data().c_str()), err::kNoError);
    EXPECT_EQ(Describe(out), "Data||");

    // A folder of the volumes folder that is not mounted names its volume all the same.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Volumes() / "Gone" / "a.txt").c_str()), err::kNoSuchVolume);
    EXPECT_EQ(Describe(out), "Gone||a.txt");

    // The volumes folder itself is a folder of the boot volume.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Volumes().string() + "/").c_str()), err::kNoError);
    EXPECT_EQ(Describe(out), "Linux|" + RootFolders() + "|Volumes#boot");

    EXPECT_EQ(FileSpecFromPOSIXPath(out, "/"), err::kNoError);
    EXPECT_EQ(Describe(out), "Linux||#boot");
}

TEST_F(PathParsers, APathThroughALinkIntoAVolumeLandsOnThatVolume) {
    fs::create_symlink(box.Data() / "x", box.Home() / "link");
    XFileSpec out;
    // The written path is on no volume; its link-resolved form is inside Data, so the tail comes
    // from the real path.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Home() / "link" / "b.jpg").c_str()), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x|b.jpg");
    // new.txt does not exist, yet the record still lands on Data.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Home() / "link" / "new.txt").c_str()), err::kFileNotFound);
    EXPECT_EQ(Describe(out), "Data|x|new.txt");
}

TEST_F(PathParsers, TildeIsTheHomeFolderOnlyInPosixPaths) {
    XFileSpec out;
    EXPECT_EQ(FileSpecFromPOSIXPath(out, "~/Documents/a.txt"), err::kFileNotFound);
    EXPECT_EQ(Describe(out), "Linux|" + RootFolders() + "/home/Documents|a.txt#boot");
    // Only "~" is replaced, so the home path plus "x" ends in the component "homex" under the
    // sandbox root.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, "~x"), err::kFileNotFound); // glued to the home folder's path
    EXPECT_EQ(Describe(out), "Linux|" + RootFolders() + "|homex#boot");

    // Through the router "~" is a folder below the base.
    EXPECT_EQ(FileSpecFromText(out, "~/Documents/a.txt", dataX), err::kFileNotFound);
    EXPECT_EQ(Describe(out), "Data|x/~/Documents|a.txt");

    ScopedEnv noHome("HOME", nullptr);
    // With HOME unset the home folder is unknown, which the parser answers with kMemoryFull.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, "~/a"), err::kMemoryFull);
    ScopedEnv relativeHome("HOME", "~again");
    // HOME "~again" turns the text into "~again/a"; it is not rooted and is not expanded again, so
    // kNoSuchVolume.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, "~/a"), err::kNoSuchVolume); // no endless re-parsing
}

struct RouteCase {
    const char* text;
    const char* expected; // Describe of the result
    int32_t status;
};

class RouterShapes : public PathParsers, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouterShapes, PickTheParserByTheTextsShape) {
    XFileSpec out;
    EXPECT_EQ(FileSpecFromText(out, GetParam().text, dataX), GetParam().status);
    EXPECT_EQ(Describe(out), GetParam().expected);
}

// "./" drops "." and, ending in "/", turns x into the name: Data||x. "../../b" pops x, then finds
// no folder to pop and fails, leaving Data||. "C:" lacks a backslash and "x\y\" has no "/", so
// both are single names. "movie:a\b" has a four-character rest and goes to the database parser,
// which strips "movie:" and keeps "a\b" as one name.
INSTANTIATE_TEST_SUITE_P(
    Texts, RouterShapes,
    ::testing::Values(RouteCase{"", "Data|x|", err::kNoError}, // the base folder itself
                      RouteCase{"./", "Data||x", err::kNoError},
                      RouteCase{"b.jpg", "Data|x|b.jpg", err::kNoError},
                      RouteCase{"../x/b.jpg", "Data|x|b.jpg", err::kNoError},
                      RouteCase{"../b", "Data||b", err::kFileNotFound},
                      RouteCase{"../../b", "Data||", err::kFolderNotFound}, // no climbing above the root
                      RouteCase{"a/", "Data|x|a", err::kFileNotFound},  // a folder path designates the folder
                      RouteCase{"C:", "Data|x|C:", err::kFileNotFound}, // two characters: a name
                      RouteCase{"c:\\y\\z.txt", "C:|y|z.txt", err::kNoSuchVolume},
                      RouteCase{"\\\\server\\share\\b.jpg", "\\|server/share|b.jpg#unc", err::kNoSuchVolume},
                      RouteCase{"x\\y\\", "Data|x|x\\y\\", err::kFileNotFound},
                      RouteCase{"file:x", "Data|x|file:x", err::kFileNotFound},
                      RouteCase{"movie:a", "Data|x|movie:a", err::kFileNotFound},
                      RouteCase{"file:./b.jpg", "Data|x|b.jpg", err::kNoError},
                      RouteCase{"movie:a\\b", "Data|x|a\\b", err::kFileNotFound},
                      RouteCase{"imagemac:/Data/x/b.jpg", "Data|x|b.jpg", err::kNoError},
                      RouteCase{"imagemac:Data", "Data|x|Data", err::kFileNotFound}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(PathParsers, RelativeResolversNeedAnExistingBaseFolder) {
    XFileSpec file;
    ASSERT_EQ(FileSpecFromPOSIXPath(file, (box.Data() / "x" / "b.jpg").c_str()), err::kNoError);
    XFileSpec out;
    // A file cannot serve as a base: both relative resolvers and the database parser without a
    // base report a missing folder; a rooted POSIX text is a missing file.
    EXPECT_EQ(ResolveRelativePOSIXPath(out, "a", file), err::kFolderNotFound);
    EXPECT_EQ(ResolveRelativeWindowsPath(out, "a", file), err::kFolderNotFound);
    EXPECT_EQ(FileSpecFromFMPath(out, "a", nullptr, false), err::kFolderNotFound);
    EXPECT_EQ(ResolveRelativePOSIXPath(out, "/a", dataX), err::kFileNotFound);
    // The Windows resolver does not check existence; a "\" clears the flags.
    XFileSpec boot;
    ASSERT_EQ(FileSpecFromPOSIXPath(boot, box.Home().c_str()), err::kNoError);
    // Without a "\" the base's boot flag survives; with one the flags are cleared. No existence
    // check is made, so the missing a answers kNoError.
    EXPECT_EQ(ResolveRelativeWindowsPath(out, "a", boot), err::kNoError);
    EXPECT_EQ(out.flags, XFileSpec::kOnBootVolume);
    EXPECT_EQ(ResolveRelativeWindowsPath(out, "q\\a", boot), err::kNoError);
    EXPECT_EQ(out.flags, 0u);
    // With "\" as separator, "x\y\" adds folders x and y below x, and its trailing "\" turns y
    // into the name.
    EXPECT_EQ(ResolveRelativeWindowsPath(out, "x\\y\\", dataX), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x/x|y");
}

TEST_F(PathParsers, TheBaseMayBeTheOutputRecord) {
    XFileSpec location(dataX);
    // Works because each parser copies the base before clearing its output.
    EXPECT_EQ(FileSpecFromText(location, "b.jpg", location), err::kNoError);
    EXPECT_EQ(Describe(location), "Data|x|b.jpg");
    location = dataX;
    EXPECT_EQ(FileSpecFromFMPath(location, "../x/b.jpg", &location, false), err::kNoError);
    EXPECT_EQ(Describe(location), "Data|x|b.jpg");
}

TEST_F(PathParsers, DatabaseStyleAbsoluteAndPrefixed) {
    XFileSpec out;
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "/Data/x/b.jpg", false), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x|b.jpg");
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "/Data", false), err::kNoError);
    EXPECT_EQ(Describe(out), "Data||");
    // The first component names the boot volume and the rest of the home path become its folders.
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, ("/Linux" + box.Home().string()).c_str(), false),
              err::kNoError);
    EXPECT_EQ(Describe(out), "Linux|" + RootFolders() + "|home#boot");

    // "//x" and "/" both answer kNoSuchVolume; "/Users/a/b.jpg" names a volume that is not
    // mounted, yet the record is still filled.
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "//x", false), err::kNoSuchVolume);
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "/", false), err::kNoSuchVolume);
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "/Users/a/b.jpg", false), err::kNoSuchVolume);
    EXPECT_EQ(Describe(out), "Users|a|b.jpg");
    // A prefix must be there when required and is refused otherwise.
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "/Data/x/b.jpg", true), err::kParamError);
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "file:/Data/x/b.jpg", false), err::kParamError);
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, "filemac:/Data/x/b.jpg", true), err::kNoError);
    // An empty text is the base folder itself.
    EXPECT_EQ(FileSpecFromFMPath(out, "", &dataX, true), err::kNoError);
    EXPECT_EQ(Describe(out), "Data||x");
}

TEST_F(PathParsers, ReferencePrefixesAreFoundInTheirOrder) {
    // The views leave off the colon; matching is case-sensitive, and a null text finds nothing.
    EXPECT_EQ(FindReferencePrefix("moviemac:/a"), "moviemac");
    EXPECT_EQ(FindReferencePrefix("movie:a"), "movie");
    EXPECT_EQ(FindReferencePrefix("imagewin:/C:/a"), "imagewin");
    EXPECT_EQ(FindReferencePrefix("filenet:/x"), "filenet");
    EXPECT_EQ(FindReferencePrefix("file:"), "file");
    EXPECT_EQ(FindReferencePrefix("size:0,0"), "");
    EXPECT_EQ(FindReferencePrefix("File:a"), "");
    EXPECT_EQ(FindReferencePrefix(nullptr), "");
}

// Names, volumes and folder chains that do not fit the record fail; they are never cut to fit (a cut
// name would name another item).
TEST_F(PathParsers, WhatDoesNotFitTheRecordFailsInsteadOfBeingCut) {
    XFileSpec out;
    const std::string longName(128, 'n');
    // A 128-byte name fails whether it arrives as an absolute POSIX path, through the router or as
    // a database-style volume.
    EXPECT_EQ(FileSpecFromPOSIXPath(out, (box.Home().string() + "/" + longName).c_str()), err::kNameTooLong);
    EXPECT_EQ(FileSpecFromText(out, longName.c_str(), dataX), err::kNameTooLong);
    EXPECT_EQ(FileSpecFromAbsoluteFMPath(out, ("/" + longName + "/a").c_str(), false), err::kNameTooLong);
    // A multi-byte name of 126 bytes plus a 2-byte character: 128 bytes, refused whole.
    const std::string accented = std::string(126, 'a') + "\xC3\xA9";
    EXPECT_EQ(FileSpecFromText(out, accented.c_str(), dataX), err::kNameTooLong);

    // 150 folders of 5 bytes (12 bytes each in the folder area) do not fit its 1024 bytes.
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "abcde/";
    EXPECT_EQ(FileSpecFromText(out, (deep + "f").c_str(), dataX), err::kNameTooLong);
    EXPECT_EQ(FileSpecFromPOSIXPath(out, ("/" + deep + "f").c_str()), err::kNameTooLong);

    // A long folder that ends a folder path stays a folder: the record designates the same place.
    const std::string longFolder(200, 'f');
    fs::create_directories(box.Data() / "x" / longFolder);
    // The 200-byte folder cannot become the name, so it stays the last folder with an empty name,
    // and the record is still a directory.
    EXPECT_EQ(FileSpecFromText(out, (longFolder + "/").c_str(), dataX), err::kNoError);
    EXPECT_EQ(out.folders.Last(), longFolder);
    EXPECT_TRUE(out.name.empty());
    EXPECT_TRUE(FileSpecIsDirectory(out));
}

TEST_F(PathParsers, ABootVolumeNameThatCannotNameAVolumeFails) {
    // A boot volume name containing "/" makes the name lookup fail, which both entry points report
    // as kMemoryFull before parsing.
    ScopedEnv badName("VELLARION_BOOT_VOLUME_NAME", "a/b");
    XFileSpec out;
    EXPECT_EQ(FileSpecFromText(out, "/tmp", dataX), err::kMemoryFull);
    EXPECT_EQ(FileSpecFromPOSIXPath(out, "/tmp"), err::kMemoryFull);
}

TEST_F(PathParsers, ReferencesAndAliasesGiveTheirTarget) {
    XFileSpec out;
    EXPECT_EQ(FileSpecFromFSRef(out, FSRef{(box.Data() / "x" / "b.jpg").string()}), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x|b.jpg");
    fs::create_symlink(box.Data() / "x" / "b.jpg", box.Home() / "alias");
    // The alias is a symlink whose target's record comes back; an alias to nothing answers
    // kFileNotFound.
    EXPECT_EQ(FileSpecFromAlias(out, AliasRecord{(box.Home() / "alias").string()}), err::kNoError);
    EXPECT_EQ(Describe(out), "Data|x|b.jpg");
    EXPECT_EQ(FileSpecFromAlias(out, AliasRecord{(box.Home() / "none").string()}), err::kFileNotFound);
}

} // namespace
} // namespace vell::files
