/*
 * Tests CopyFileSystemItem and DeleteFileSystemItem on real files below a temporary MediaFolder.
 * Small helpers write and read whole files and list a folder's tree as relative paths, so that a
 * test can compare everything a call left behind. RunBoundByPermissions forks a child process
 * without the capabilities that override permission bits, so read-only folders are tested even
 * when the tests run as root. The fixture turns names into paths below its folder and builds the
 * copy request. The tests cover kept metadata, level limits, refusals, replacement after a
 * finished copy, cleanup after failure, and special files on a full disk.
 */
#include "media/movies/file_system_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/error_codes.h"
#include "media/testing/media_fixtures.h"
#include "testing/file_size_limit.h"
#include "testing/file_test_support.h"

namespace vell::movies {
namespace {

namespace fs = std::filesystem;
using testing::MediaFolder;

void Write(const fs::path& path, const std::string& bytes) {
    testing::WriteFile(path.string(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string Read(const fs::path& path) {
    std::vector<uint8_t> bytes = testing::ReadFile(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// The relative paths of everything below the folder, folders ending in "/".
std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> items;
    // The folder itself is not listed, only what lies below it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string path = fs::relative(entry.path(), folder).string();
        // The trailing "/" tells an empty folder apart from a file of the same name.
        items.insert(entry.is_directory() ? path + "/" : path);
    }
    return items;
}

// Runs the check in a child process that the permission bits bind like any user's (a root test run
// drops its overriding capabilities there); the check answers 0 or the number of the failed step.
int RunBoundByPermissions(const std::function<int()>& check) {
    // Only the child drops its capabilities, so the test process keeps its own.
    pid_t child = fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        // The exit codes 100 and 101 stay clear of the small step numbers that a check returns.
        if (syscall(SYS_capget, &header, data) != 0)
            _exit(100);
        // All three capabilities have numbers below 32, so they live in the first data word.
        const uint32_t overriding =
            (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective &= ~overriding;
        if (syscall(SYS_capset, &header, data) != 0)
            _exit(101);
        // _exit skips the exit handlers and test teardown that the child inherited from the
        // parent.
        _exit(check());
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal, none of which a check
    // can return.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class FileSystemCopyTest : public ::testing::Test {
protected:
    fs::path Path(const std::string& name) const { return folder_.path() / name; }

    // A maxLevels of 0 sets no limit, as the level test's first case shows.
    Result<std::string> Copy(const std::string& source, const std::string& destination, int maxLevels = 0,
                             DuplicateAction duplicate = DuplicateAction::kFail,
                             std::optional<std::string> newName = std::nullopt) const {
        return CopyFileSystemItem(
            {Path(source).string(), Path(destination).string(), maxLevels, std::move(newName), duplicate});
    }

    MediaFolder folder_;
};

TEST_F(FileSystemCopyTest, AFileKeepsItsDataModeDatesAndAttributesUnderTheNewName) {
    fs::create_directories(Path("to"));
    // The tail "end" after 300000 bytes shows that the copy reaches the end of a large file.
    Write(Path("movie.mov"), std::string(300000, 'm') + "end");
    fs::permissions(Path("movie.mov"), fs::perms::owner_read | fs::perms::group_read);
    // The first entry is the access time and the second the modification time; only the
    // modification time, nanoseconds included, is checked.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 5000}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("movie.mov").c_str(), times, 0), 0);
    // A file system without user attributes refuses setxattr, and the attribute check is then
    // skipped.
    const bool attributes = setxattr(Path("movie.mov").c_str(), "user.kind", "MooV", 4, 0) == 0;

    Result<std::string> copy =
        Copy("movie.mov", "to", 1, DuplicateAction::kReplace, "temp-12345678movie.mov");
    ASSERT_TRUE(copy.ok()) << copy.status();
    EXPECT_EQ(*copy, Path("to/temp-12345678movie.mov").string());
    EXPECT_EQ(Read(*copy), Read(Path("movie.mov")));
    struct stat info;
    ASSERT_EQ(stat(copy->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0440u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 5000);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(getxattr(copy->c_str(), "user.kind", value, sizeof value), 4);
        EXPECT_STREQ(value, "MooV");
    }
    // The destination holds only the renamed copy, with nothing left under any other name.
    EXPECT_EQ(Tree(Path("to")), std::set<std::string>{"temp-12345678movie.mov"});
}

// top/{f, a/{g, b/{h}}}: each level limit fills that many folder levels and leaves the folders below
// them empty.
TEST_F(FileSystemCopyTest, TheLevelLimitLeavesDeeperFoldersEmpty) {
    fs::create_directories(Path("top/a/b"));
    Write(Path("top/f"), "f");
    Write(Path("top/a/g"), "g");
    Write(Path("top/a/b/h"), "h");
    struct Case {
        int maxLevels;
        std::set<std::string> tree;
    };
    // Level 1 copies top's own entries, but a/ stays empty; level 2 fills a/ but leaves b/ empty;
    // level 3 fills b/. Level 0 sets no limit and copies everything.
    const Case cases[] = {
        {0, {"top/", "top/f", "top/a/", "top/a/g", "top/a/b/", "top/a/b/h"}},
        {1, {"top/", "top/f", "top/a/"}},
        {2, {"top/", "top/f", "top/a/", "top/a/g", "top/a/b/"}},
        {3, {"top/", "top/f", "top/a/", "top/a/g", "top/a/b/", "top/a/b/h"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own destination, so the trees do not mix.
        const std::string destination = "to" + std::to_string(c.maxLevels);
        fs::create_directories(Path(destination));
        Result<std::string> copy = Copy("top", destination, c.maxLevels);
        ASSERT_TRUE(copy.ok()) << c.maxLevels << ": " << copy.status();
        EXPECT_EQ(Tree(Path(destination)), c.tree) << c.maxLevels;
    }
    EXPECT_EQ(Read(Path("to0/top/a/b/h")), "h");
}

TEST_F(FileSystemCopyTest, RefusalsCopyNothing) {
    fs::create_directories(Path("top/inner"));
    fs::create_directories(Path("to"));
    Write(Path("file"), "x");
    Write(Path("to/taken"), "old");
    struct Case {
        const char* source;
        const char* destination;
        std::optional<std::string> newName;
        int32_t code;
    };
    // Each case is refused before anything is written, whether the source is missing, the
    // destination is not a folder, the copy would nest, or the name is taken, holds a separator or
    // is "..".
    const Case cases[] = {
        {"missing", "to", std::nullopt, err::kParamError},
        {"file", "missing", std::nullopt, err::kParamError},
        {"top", "file", std::nullopt, err::kNotAFolder},
        {"top", "top", std::nullopt, err::kCopyIntoItself},
        {"top", "top/inner", std::nullopt, err::kCopyIntoItself},
        {"file", "to", "taken", err::kDuplicateName},
        {"file", "to", "a/b", err::kBadName},
        {"file", "to", "..", err::kBadName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Copy(c.source, c.destination, 0, DuplicateAction::kFail, c.newName).code(), c.code)
            << c.source << " -> " << c.destination;
    // After all the refusals, both folders are as they were and "taken" keeps its old data.
    EXPECT_EQ(Tree(Path("top")), std::set<std::string>{"inner/"});
    EXPECT_EQ(Tree(Path("to")), std::set<std::string>{"taken"});
    EXPECT_EQ(Read(Path("to/taken")), "old");
}

TEST_F(FileSystemCopyTest, AReplacedItemGoesOnlyOnceTheCopyIsComplete) {
    fs::create_directories(Path("to/movie.mov"));
    Write(Path("to/movie.mov/old"), "old");
    Write(Path("movie.mov"), std::string(100000, 'n'));
    {
        // A 50000-byte file size limit makes the 100000-byte copy fail partway through.
        testing::FileSizeLimit limit(50000);
        EXPECT_NE(Copy("movie.mov", "to", 0, DuplicateAction::kReplace).code(), err::kNoError);
    }
    // The folder to be replaced, with its contents, survives the failed copy.
    EXPECT_EQ(Tree(Path("to")), (std::set<std::string>{"movie.mov/", "movie.mov/old"}));

    Result<std::string> copy = Copy("movie.mov", "to", 0, DuplicateAction::kReplace);
    ASSERT_TRUE(copy.ok()) << copy.status();
    // Once the copy succeeds, the file takes the place of the whole folder.
    EXPECT_EQ(Tree(Path("to")), std::set<std::string>{"movie.mov"});
    EXPECT_EQ(Read(Path("to/movie.mov")), Read(Path("movie.mov")));
}

// A folder copy that fails after copying read-only sub-folders is removed completely, and the deletion
// unlocks read-only folders on its way.
TEST_F(FileSystemCopyTest, AFailedFolderCopyAndADeletionLeaveNothingOfReadOnlyFolders) {
    fs::create_directories(Path("to"));
    // Each folder keeps one file and is made read-only after that file is written.
    for (int i = 0; i < 10; ++i) {
        fs::create_directories(Path("top/locked" + std::to_string(i)));
        Write(Path("top/locked" + std::to_string(i) + "/small"), "s");
        fs::permissions(Path("top/locked" + std::to_string(i)),
                        fs::perms::owner_read | fs::perms::owner_exec);
    }
    // The large file must not be the first item the copy meets, so that read-only folders are copied
    // before it fails.
    std::string large = "large";
    Write(Path("top/" + large), std::string(100000, 'l'));
    // The large file is renamed until readdir no longer gives it first, with at most 20 tries.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(Path("top").c_str()), closedir);
        const dirent* entry = readdir(dir.get());
        // This skips "." and "..", which come before the real entries.
        while (entry != nullptr && entry->d_name[0] == '.')
            entry = readdir(dir.get());
        ASSERT_NE(entry, nullptr);
        if (large != entry->d_name)
            break;
        ASSERT_LT(attempt, 20);
        std::string next = "large" + std::to_string(attempt);
        fs::rename(Path("top/" + large), Path("top/" + next));
        large = next;
    }

    const std::string top = Path("top").string();
    const std::string to = Path("to").string();
    // Step 1 fails if the copy succeeds despite the size limit; step 2 fails if anything is left
    // in "to".
    EXPECT_EQ(RunBoundByPermissions([&] {
                  testing::FileSizeLimit limit(50000);
                  if (CopyFileSystemItem({top, to, 0, std::nullopt, DuplicateAction::kFail}).ok())
                      return 1;
                  return fs::is_empty(to) ? 0 : 2;
              }),
              0);
    // The copy must succeed (step 1) and reach a file inside a read-only folder (step 2). Deletion
    // must then succeed (step 3) and leave "to" empty (step 4).
    EXPECT_EQ(RunBoundByPermissions([&] {
                  if (!CopyFileSystemItem({top, to, 0, std::nullopt, DuplicateAction::kFail}).ok())
                      return 1;
                  if (!fs::exists(to + "/top/locked3/small"))
                      return 2;
                  if (DeleteFileSystemItem(to + "/top") != err::kNoError)
                      return 3;
                  return fs::is_empty(to) ? 0 : 4;
              }),
              0);
    // Write permission comes back so that the fixture can remove its folder.
    for (int i = 0; i < 10; ++i)
        fs::permissions(Path("top/locked" + std::to_string(i)), fs::perms::owner_all);
}

// A folder is copied whole as `cp -a` copies it: a sparse file keeps its hole, two links of one file
// stay one file, a socket is made anew instead of failing the folder; and a full disk answers -34 (the
// disk is full), leaving nothing of the copy.
TEST_F(FileSystemCopyTest, SparseFilesLinksAndSocketsAreCopiedAndAFullDiskIsReported) {
    fs::create_directories(Path("clips/sub"));
    fs::create_directories(Path("out"));
    {
        // Writing 4 bytes at an offset of 8 MiB leaves a hole before them, so the size is 8 MiB
        // plus 4 bytes.
        const int fd = open(Path("clips/sparse.mov").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, "moov", 4, 8 << 20), 4);
        close(fd);
    }
    Write(Path("clips/one.wav"), "one");
    fs::create_hard_link(Path("clips/one.wav"), Path("clips/sub/same.wav"));
    // mknod makes a socket node without any listening socket.
    ASSERT_EQ(mknod(Path("clips/socket").c_str(), S_IFSOCK | 0600, 0), 0);

    Result<std::string> copy = Copy("clips", "out");
    ASSERT_TRUE(copy) << copy.code();
    struct stat sparse {};
    ASSERT_EQ(stat(Path("out/clips/sparse.mov").c_str(), &sparse), 0);
    EXPECT_EQ(sparse.st_size, (8 << 20) + 4);
    // Fewer than 1 MiB of allocated 512-byte blocks shows that the hole survived the copy.
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20);
    // Both names still lead to one file, not to two copies.
    EXPECT_TRUE(fs::equivalent(Path("out/clips/one.wav"), Path("out/clips/sub/same.wav")));
    EXPECT_TRUE(fs::is_socket(Path("out/clips/socket")));

    Write(Path("large.mov"), std::string(2 << 20, 'm'));
    // A 2 MiB file cannot fit on the 1 MiB file system at "out". The result joins the copy's
    // status code with the number of entries left in "out", so "code 0" means the copy failed and
    // left nothing.
    std::optional<std::string> full = vell::testing::RunWithSmallDisk(Path("out"), 1 << 20, [&] {
        return std::to_string(Copy("large.mov", "out").code()) + " " +
               std::to_string(std::distance(fs::directory_iterator(Path("out")), {}));
    });
    if (!full)
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    EXPECT_EQ(*full, std::to_string(err::kDiskFull) + " 0");
}

} // namespace
} // namespace vell::movies
