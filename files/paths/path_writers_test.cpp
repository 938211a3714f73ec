/*
 * Checks that path records parsed from POSIX, database-style reference, relative and Windows texts
 * are written back as the same text, then probes single writer behaviours one test at a time. The
 * fixture's sandbox supplies a root, a home folder and the mount path of a volume named Data, and
 * SetUp fills them so that some items exist and others do not. Cases write their paths with
 * "{root}" and "{data}" placeholders, which Expand turns into this sandbox's paths. The
 * mount-table tests need no sandbox and read either the system's own table or one held in a
 * string.
 */
#include "files/paths/path_writers.h"

#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/volumes.h"
#include "testing/file_test_support.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;

class PathWriters : public ::testing::Test {
protected:
    // Runs before each test. Tests need existing and missing items side by side: missing items get
    // kFileNotFound, and an existing folder can gain a trailing separator.
    void SetUp() override {
        fs::create_directories(box.Data() / "x");
        fs::create_directories(box.Data() / "y");
        WriteFile(box.Data() / "x" / "b.jpg", "jpeg");
        WriteFile(box.Home() / "a.txt", "text");
    }

    // Replaces "{root}" by the sandbox's root and "{data}" by the volume Data's mount path.
    std::string Expand(std::string text) const {
        // Each pass searches again from the start, so every occurrence of a key is replaced, not
        // only the first.
        for (auto [key, value] : {std::pair<std::string, std::string>{"{root}", box.Root().string()},
                                  {"{data}", box.Data().string()}})
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        return text;
    }

    // The parser's status is discarded, so a missing item still gives a record. Tests use this for
    // names such as b.txt and none.
    XFileSpec Posix(const fs::path& path) const {
        XFileSpec location;
        (void)FileSpecFromPOSIXPath(location, path.c_str());
        return location;
    }

    // Root, Home and Data come from here; Data is the mount path of the volume Data.
    testing::Sandbox box;
};

enum class Parse { Posix, Text, Windows, RelativeWindows };
enum class Write { Posix, Reference, RelativeReference, RelativePosix, Windows, RelativeWindows };

// One parse-then-write case. The two enums pick the parser and the writer.
struct RoundTrip {
    const char* label;
    Parse parse;
    Write write;
    const char* text; // parsed, and expected back
    // Passed to the reference writers. In the cases it leads the text, as "file" does in
    // "filemac:/Data/x/b.jpg".
    const char* kind = "";
    // Null means the parsed text itself is expected back. Either text goes through Expand.
    const char* expected = nullptr; // when the written text differs from the parsed one
};

class PathRoundTrip : public PathWriters, public ::testing::WithParamInterface<RoundTrip> {};

// Every path form parses into a record and is written back as the same text. Relative forms are
// parsed and written against the folder y on the volume Data.
TEST_P(PathRoundTrip, ParseThenWriteGivesTheSameText) {
    // The base is folder y on Data, so "../x/b.jpg" names Data/x/b.jpg and "new/c.txt" names a
    // missing item below y.
    const RoundTrip& c = GetParam();
    const std::string text = Expand(c.text);
    XFileSpec base = Posix(box.Data() / "y");
    XFileSpec location;
    // Parse statuses are ignored because some cases parse a missing file or a volume named Gone
    // that is not mounted, and their records must still be written.
    switch (c.parse) {
    case Parse::Posix:
        (void)FileSpecFromPOSIXPath(location, text.c_str());
        break;
    case Parse::Text:
        (void)FileSpecFromText(location, text.c_str(), base);
        break;
    case Parse::Windows:
        (void)FileSpecFromWindowsPath(location, text.c_str());
        break;
    case Parse::RelativeWindows:
        (void)ResolveRelativeWindowsPath(location, text.c_str(), base);
        break;
    }
    std::string written;
    // The four path writers must succeed. The reference writers' statuses go unchecked, so the
    // missing-volume case compares only its text.
    switch (c.write) {
    case Write::Posix:
        EXPECT_EQ(FileSpecToPOSIXPath(location, written), err::kNoError);
        break;
    case Write::Reference:
        (void)FileSpecToReferenceText(location, written, c.kind);
        break;
    case Write::RelativeReference:
        (void)RelativeReferenceText(location, written, c.kind, base);
        break;
    case Write::RelativePosix:
        EXPECT_EQ(RelativePOSIXPath(location, written, base), err::kNoError);
        break;
    case Write::Windows:
        EXPECT_EQ(FileSpecToWindowsPath(location, written), err::kNoError);
        break;
    case Write::RelativeWindows:
        EXPECT_EQ(RelativeWindowsPath(location, written, base), err::kNoError);
        break;
    }
    EXPECT_EQ(written, c.expected != nullptr ? Expand(c.expected) : text);
}

// The lambda makes each label the test's name. In DatabaseStyleOnTheBootVolume,
// "imagemac:/Linux{root}/home/a.txt" shows that a boot-volume reference puts the name Linux before
// the absolute path. WindowsUncReference parses a UNC path and expects its reference with forward
// slashes.
INSTANTIATE_TEST_SUITE_P(
    Forms, PathRoundTrip,
    ::testing::Values(
        RoundTrip{"PosixFileOnTheBootVolume", Parse::Posix, Write::Posix, "{root}/home/a.txt"},
        RoundTrip{"PosixMissingFile", Parse::Posix, Write::Posix, "{root}/home/none.txt"},
        RoundTrip{"PosixFolderEndsInASeparator", Parse::Posix, Write::Posix, "{root}/home/"},
        RoundTrip{"PosixFileOnAVolume", Parse::Posix, Write::Posix, "{data}/x/b.jpg"},
        RoundTrip{"PosixVolumeRoot", Parse::Posix, Write::Posix, "{data}/"},
        RoundTrip{"PosixRoot", Parse::Posix, Write::Posix, "/"},
        RoundTrip{"DatabaseStyle", Parse::Text, Write::Reference, "filemac:/Data/x/b.jpg", "file"},
        RoundTrip{"DatabaseStyleOnTheBootVolume", Parse::Text, Write::Reference,
                  "imagemac:/Linux{root}/home/a.txt", "image"},
        RoundTrip{"DatabaseStyleFolderHasNoSeparator", Parse::Text, Write::Reference, "moviemac:/Data/x",
                  "movie"},
        RoundTrip{"DatabaseStyleMissingVolume", Parse::Text, Write::Reference, "filemac:/Gone/a/b.jpg",
                  "file"},
        RoundTrip{"RelativeBelow", Parse::Text, Write::RelativePosix, "../x/b.jpg"},
        RoundTrip{"RelativeMissing", Parse::Text, Write::RelativePosix, "new/c.txt"},
        RoundTrip{"RelativeReference", Parse::Text, Write::RelativeReference, "image:../x/b.jpg", "image"},
        RoundTrip{"WindowsDrive", Parse::Windows, Write::Windows, "C:\\Users\\a\\b.jpg"},
        RoundTrip{"WindowsUnc", Parse::Windows, Write::Windows, "\\\\server\\share\\b.jpg"},
        RoundTrip{"WindowsUncReference", Parse::Windows, Write::Reference, "\\\\server\\share\\b.jpg", "file",
                  "filemac://server/share/b.jpg"},
        RoundTrip{"RelativeWindows", Parse::RelativeWindows, Write::RelativeWindows, "..\\x\\b.jpg"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(PathWriters, FoldersEndInASeparatorOnlyInPathsBelowTheFirstLevel) {
    XFileSpec location = Posix(box.Home());
    // Moves the name into the folder list and clears it, so the record names the home folder
    // itself rather than an item inside it.
    ASSERT_TRUE(location.folders.Push(location.name.c_str()));
    location.name.Clear();
    std::string text;
    EXPECT_EQ(FileSpecToPOSIXPath(location, text), err::kNoError);
    EXPECT_EQ(text, box.Home().string() + "/");
    EXPECT_EQ(FileSpecToReferenceText(location, text, "file"), err::kNoError);
    EXPECT_EQ(text, "filemac:/Linux" + box.Home().string()); // names nothing on disk: no separator

    // "/tmp" exists but sits at the first level, so its POSIX path keeps no trailing separator.
    XFileSpec tmp = Posix("/tmp");
    EXPECT_EQ(FileSpecToPOSIXPath(tmp, text), err::kNoError);
    EXPECT_EQ(text, "/tmp");

    // The root keeps its single separator.
    std::string adjusted = "/";
    AdjustTrailingSeparator(adjusted, '/');
    EXPECT_EQ(adjusted, "/");
}

TEST_F(PathWriters, AVolumeIsFoundIgnoringCase) {
    XFileSpec location = Posix(box.Data() / "x" / "b.jpg");
    // "dATA" differs from the volume's name only in case, yet the path is still written with
    // Data's mount path.
    location.volume.Assign("dATA");
    std::string path;
    EXPECT_EQ(FileSpecToPOSIXPath(location, path), err::kNoError);
    EXPECT_EQ(path, (box.Data() / "x" / "b.jpg").string());
}

// A record whose volume is not mounted has no path: never one written from "/" without the volume,
// which would name another item on the boot volume.
TEST_F(PathWriters, AnUnmountedVolumeGivesNoPath) {
    XFileSpec location;
    // "Gone" names no mounted volume. The parser reports kNoSuchVolume but still fills the record
    // used below.
    ASSERT_EQ(FileSpecFromAbsoluteFMPath(location, "/Gone/tmp", false), err::kNoSuchVolume);
    // Preset to "old" so the next check proves a failing writer empties its output.
    std::string path = "old";
    EXPECT_EQ(FileSpecToPOSIXPath(location, path), err::kNoSuchVolume);
    EXPECT_EQ(path, "");
    EXPECT_EQ(FileSpecPOSIXPathStatus(location), err::kNoSuchVolume);
    EXPECT_FALSE(FileSpecIsDirectory(location)); // "/tmp" exists, but this is another place
    FSRef ref;
    EXPECT_EQ(FileSpecToFSRef(location, ref), err::kNoSuchVolume);
}

TEST_F(PathWriters, ExistenceChecks) {
    XFileSpec none;
    // The boot flag is set but the volume name is empty. The expected status is kNoSuchVolume
    // rather than a file lookup result.
    none.flags = XFileSpec::kOnBootVolume;
    EXPECT_EQ(FileSpecExists(none), err::kNoSuchVolume); // an empty volume, without a look at the disk
    EXPECT_EQ(FileSpecExists(Posix(box.Home() / "a.txt")), err::kNoError);
    EXPECT_EQ(FileSpecExists(Posix(box.Home() / "b.txt")), err::kFileNotFound);
    // The parent folder exists, so the status is about the file itself. Inside a missing folder q,
    // the status is kFolderNotFound instead.
    EXPECT_EQ(FileSpecCheckParent(Posix(box.Home() / "b.txt")), err::kFileNotFound);
    EXPECT_EQ(FileSpecCheckParent(Posix(box.Home() / "q" / "b.txt")), err::kFolderNotFound);
    EXPECT_EQ(FileSpecExists(Posix(box.Home() / "a.txt" / "b.txt")), err::kFolderNotFound); // ENOTDIR
    EXPECT_TRUE(FileSpecIsDirectory(Posix(box.Home())));
    EXPECT_FALSE(FileSpecIsDirectory(Posix(box.Home() / "a.txt")));
    EXPECT_TRUE(IsLocalVolume(Posix(box.Home())));
}

TEST_F(PathWriters, VolumesNamedInTheRemoteSettingAreNotLocal) {
    fs::create_directories(box.Data() / "x");
    // The setting is a list of names separated by colons. "data" makes the volume Data remote even
    // though its case differs.
    testing::ScopedEnv remote("VELLARION_REMOTE_VOLUMES", "Other:data");
    EXPECT_FALSE(IsLocalVolume(Posix(box.Data() / "x")));
    EXPECT_FALSE(IsLocalVolume(Posix(box.Data() / "missing.mov"))); // the volume counts, not the item
    EXPECT_TRUE(IsLocalVolume(Posix(box.Home())));
    // The new scope replaces the list; "Dat" and "Datum" only resemble Data.
    testing::ScopedEnv other("VELLARION_REMOTE_VOLUMES", "Dat:Datum");
    EXPECT_TRUE(IsLocalVolume(Posix(box.Data() / "x"))); // whole names only
}

// The system's own table: whatever is mounted at the root (in a chroot nothing may be), /proc is proc.
TEST(MountTable, EveryPathLiesOnTheFileSystemOfItsLongestMountPoint) {
    // The longest mount point above /proc/self is /proc.
    EXPECT_EQ(MountFileSystemType("/proc/self"), "proc");
    EXPECT_EQ(MountFileSystemType("relative/path"), std::nullopt);
}

// A chroot's table, which holds no mount at "/": a path below no mount has no type (and so counts as
// local), the others the type of their longest mount point; a later mount on a point hides an earlier.
TEST(MountTable, ATableWithoutTheRootGivesNoTypeOutsideItsMounts) {
    const std::string table = "36 35 0:5 / /proc rw,nosuid - proc proc rw\n"
                              "37 35 0:40 / /mnt/share rw - fuse.sshfs user@host: rw\n"
                              "38 37 0:41 / /mnt/share/inner rw shared:5 - ext4 /dev/sdb1 rw\n"
                              "39 35 0:42 / /mnt/my\\040disk rw - vfat /dev/sdc1 rw\n"
                              "40 35 0:43 / /mnt/share/inner rw - nfs4 server:/export rw\n";
    struct Case {
        const char* path;
        std::optional<std::string> type;
    };
    for (const Case& c :
         {Case{"/", std::nullopt}, Case{"/home/user/a.mov", std::nullopt}, Case{"/proc/self", "proc"},
          Case{"/mnt/share/a.mov", "fuse.sshfs"}, Case{"/mnt/shared/a.mov", std::nullopt},
          Case{"/mnt/share/inner/b", "nfs4"}, Case{"/mnt/my disk/c.wav", "vfat"}}) {
        // A fresh stream for each case, since reading the table consumes it.
        std::istringstream mounts(table);
        EXPECT_EQ(MountFileSystemType(c.path, mounts), c.type) << c.path;
    }
}

TEST_F(PathWriters, RelativeTextsBetweenVolumesClimbToTheRootAndDescendThroughTheMountPath) {
    XFileSpec target = Posix(box.Data() / "x" / "b.jpg");
    XFileSpec base = Posix(box.Home());
    std::string text;
    EXPECT_EQ(RelativeReferenceText(target, text, "image", base), err::kNoError);
    // The single ".." climbs from Home to the folder that also holds Volumes, then descends
    // through Data's mount path.
    EXPECT_EQ(text, "image:../Volumes/Data/x/b.jpg");

    // The base must be a folder; the Windows form needs one volume.
    EXPECT_EQ(RelativeReferenceText(base, text, "image", Posix(box.Home() / "a.txt")), err::kFolderNotFound);
    EXPECT_EQ(RelativePOSIXPath(target, text, Posix(box.Home() / "a.txt")), err::kFolderNotFound);
    // A failed writer leaves the text empty.
    EXPECT_EQ(text, "");
    EXPECT_EQ(RelativeWindowsPath(target, text, base), err::kFolderNotFound);
    EXPECT_EQ(text, "");
}

TEST_F(PathWriters, NormalisingResolvesLinksAlsoForAMissingItem) {
    // Home/link points into Data/x, which lets normalisation move the record onto the volume Data.
    fs::create_symlink(box.Data() / "x", box.Home() / "link");
    XFileSpec location;
    ASSERT_EQ(FileSpecFromAbsoluteFMPath(
                  location, ("/Linux" + (box.Home() / "link" / "b.jpg").string()).c_str(), false),
              err::kNoError);
    EXPECT_EQ(NormalizeFileSpec(location), err::kNoError);
    std::string text;
    (void)FileSpecToReferenceText(location, text, "");
    EXPECT_EQ(text, "/Data/x/b.jpg");

    ASSERT_EQ(FileSpecFromAbsoluteFMPath(
                  location, ("/Linux" + (box.Home() / "link" / "n.txt").string()).c_str(), false),
              err::kFileNotFound);
    // n.txt is missing, but its linked folder is still resolved onto Data.
    EXPECT_EQ(NormalizeFileSpec(location), err::kFileNotFound);
    (void)FileSpecToReferenceText(location, text, "");
    EXPECT_EQ(text, "/Data/x/n.txt");

    // A missing folder: the record stays as it was.
    ASSERT_EQ(FileSpecFromAbsoluteFMPath(location, "/Data/q/n.txt", false), err::kFileNotFound);
    EXPECT_EQ(NormalizeFileSpec(location), err::kFileNotFound);
    (void)FileSpecToReferenceText(location, text, "");
    EXPECT_EQ(text, "/Data/q/n.txt");
}

TEST_F(PathWriters, AliasRecordsNameTheirTargetsRealPath) {
    fs::create_symlink(box.Data() / "x", box.Home() / "link");
    AliasRecord alias;
    EXPECT_EQ(FileSpecToAlias(Posix(box.Home() / "link" / "b.jpg"), alias), err::kNoError);
    // The alias holds the real path through the link, not the linked one.
    EXPECT_EQ(alias.targetPath, (box.Data() / "x" / "b.jpg").string());
    EXPECT_EQ(FileSpecToAlias(Posix(box.Home() / "none"), alias), err::kFileNotFound);
}

TEST_F(PathWriters, SystemWindowsPathsRefuseTextsThatAreNotUTF8) {
    XFileSpec location;
    location.volume.Assign("C:");
    // A lone 0xFF byte cannot start UTF-8. The valid two-byte sequence below passes through
    // unchanged after "C:\".
    location.name.Assign("\xFF");
    std::string path;
    EXPECT_EQ(FileSpecToSystemWindowsPath(location, path), err::kParamError);
    location.name.Assign("caf\xC3\xA9");
    EXPECT_EQ(FileSpecToSystemWindowsPath(location, path), err::kNoError);
    EXPECT_EQ(path, "C:\\caf\xC3\xA9");
}

} // namespace
} // namespace vell::files
