/*
 * Tests the volume list and its settings, the choice of a path's volume, and the path utilities
 * they use. The tests check errno mapping, base and folder names, and UTF-16 and system-text
 * conversion. Tests that make a Sandbox build volumes inside it.
 */
#include "files/paths/volumes.h"

#include "base/error_codes.h"
#include "files/paths/path_utilities.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// The volumes' names in list order, so a whole ordering can be compared at once.
std::vector<std::string> Names(const std::vector<Volume>& volumes) {
    std::vector<std::string> names;
    for (const Volume& v : volumes)
        names.push_back(v.name);
    return names;
}

TEST(Volumes, TheBootVolumeComesFirstThenTheVolumesFolderInBytewiseOrder) {
    testing::Sandbox box;
    fs::create_directories(box.Volumes() / "Zeta");
    fs::create_directories(box.Volumes() / "alpha");
    fs::create_directories(box.Volumes() / "DATA"); // the same name as Data, ignoring case: left out
    // A plain file in the volumes folder fails the S_ISDIR check, so it never becomes a volume.
    testing::WriteFile(box.Volumes() / "file", "not a folder");
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    ASSERT_TRUE(volumes);
    std::vector<std::string> names = Names(*volumes);
    // At least four, not exactly four: mounts under /mnt, /media or /run/media may follow the
    // volumes-folder group.
    ASSERT_GE(names.size(), 4u);
    // Bytewise order puts "DATA" and "Zeta" before "alpha", because capital letters sort before
    // lowercase ones; "Linux" leads as the boot volume.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Linux", "DATA", "Zeta", "alpha"}));
    EXPECT_EQ(volumes->front().mountPath, "/");
    // Index 2 is Zeta: the boot volume, then DATA, then Zeta.
    EXPECT_EQ((*volumes)[2].mountPath, (box.Volumes() / "Zeta").string());

    std::optional<Volume> found = FindVolumeByName("zETA");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Zeta");
    EXPECT_FALSE(FindVolumeByName("file"));
}

TEST(Volumes, APathsVolumeHasTheLongestMountPathThatHoldsIt) {
    std::vector<Volume> volumes = {
        {"Linux", "/", "/", true}, {"A", "/v/a", "/v/a", false}, {"AB", "/v/a/b", "/real/ab", false}};
    // "/v/a/b/c" lies in both "/v/a" and "/v/a/b"; the longer mount path wins.
    EXPECT_EQ(FindVolumeOfPath(volumes, "/v/a/b/c", false)->name, "AB");
    // "/v/a/bc" is not below "/v/a/b" because "bc" is a different component, so only A holds it.
    EXPECT_EQ(FindVolumeOfPath(volumes, "/v/a/bc", false)->name, "A");
    EXPECT_EQ(FindVolumeOfPath(volumes, "/v/a", false)->name, "A");
    // Only the boot volume holds "/v/ab", and it is never returned, so the answer is null.
    EXPECT_EQ(FindVolumeOfPath(volumes, "/v/ab", false), nullptr);
    // With real set, the realMountPath "/real/ab" is matched instead of the mount path.
    EXPECT_EQ(FindVolumeOfPath(volumes, "/real/ab/x", true)->name, "AB");
}

TEST(Volumes, SettingsThatCannotBeUsed) {
    testing::Sandbox box;
    {
        // A relative folder is refused rather than resolved against the working folder.
        ScopedEnv relative("VELLARION_VOLUMES_FOLDER", "Volumes");
        EXPECT_FALSE(VolumesFolder());
    }
    {
        ScopedEnv unset("VELLARION_VOLUMES_FOLDER", nullptr);
        EXPECT_EQ(VolumesFolder(), kDefaultVolumesFolder);
    }
    // Each name has a slash, a colon, or bytes that are not valid UTF-8; the boot name is refused,
    // and then MountedVolumes gives none.
    for (const char* bad : {"a/b", "a:b", "\xFF"}) {
        ScopedEnv name("VELLARION_BOOT_VOLUME_NAME", bad);
        EXPECT_FALSE(GetBootVolumeName()) << bad;
        EXPECT_FALSE(MountedVolumes()) << bad;
    }
    ScopedEnv empty("VELLARION_BOOT_VOLUME_NAME", "");
    // An empty setting counts as unset and gives the default name.
    EXPECT_EQ(GetBootVolumeName(), kDefaultBootVolumeName);
}

TEST(PathUtilities, ErrnoValuesMapByName) {
    struct Case {
        int error;
        int32_t status;
    };
    // Each errno paired with the status ErrnoToOSErr should give; zero means no error and maps to
    // 0.
    for (Case c : {Case{0, 0}, Case{ENOENT, -43}, Case{EIO, -36}, Case{EACCES, -54}, Case{EFAULT, -50},
                   Case{ENOTDIR, -120}, Case{ENAMETOOLONG, -1410}, Case{EPERM, 100001}, Case{EEXIST, 100017},
                   Case{ENOTEMPTY, 100066}, Case{ELOOP, 100062}, Case{EDQUOT, 100069}, Case{EAGAIN, 100035},
                   Case{ENOMEDIUM, err::kIOError}})
        EXPECT_EQ(ErrnoToOSErr(c.error), c.status) << c.error;
}

TEST(PathUtilities, BaseAndFolderNames) {
    struct Case {
        const char* path;
        const char* base;
        const char* dir;
    };
    // A null or empty path gives "." for both; a trailing "/" is ignored, so "/a/b/" splits into
    // "b" and "/a"; "/" is its own base and folder.
    for (Case c : {Case{nullptr, ".", "."}, Case{"", ".", "."}, Case{".", ".", "."}, Case{"..", "..", ".."},
                   Case{"/", "/", "/"}, Case{"/a", "a", "/"}, Case{"/a/b/", "b", "/a"}, Case{"a", "a", "."},
                   Case{"a/b", "b", "a"}}) {
        EXPECT_EQ(PathBaseName(c.path), c.base) << (c.path ? c.path : "null");
        EXPECT_EQ(PathDirName(c.path), c.dir) << (c.path ? c.path : "null");
    }
}

TEST(PathUtilities, NameConversions) {
    const char16_t name[] = u"Caf\u00E9";
    EXPECT_EQ(UTF16LEToUTF8(name, 8), "Caf\xC3\xA9"); // the UTF-8 form is longer: it still converts
    const char16_t halfPair[] = {0xD800, 0};
    // A lone high surrogate with no low half cannot convert.
    EXPECT_FALSE(UTF16LEToUTF8(halfPair, 2));
    EXPECT_EQ(SystemTextToUTF8("a\xC3\xA9"), "a\xC3\xA9");
    // A lone lead byte is not valid UTF-8, so it is refused.
    EXPECT_FALSE(SystemTextToUTF8("\xC3"));
}

} // namespace
} // namespace vell::files
