#include "base/file_place.h"
#include "base/new_file.h"

#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vell {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::WriteFile;

constexpr uid_t kOtherUser = 4242;

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string Resolved(const std::string& path, FinalLink finalLink = FinalLink::kFollow) {
    FilePlace place;
    if (const int error = ResolveFilePlace(path, finalLink, place))
        return "errno " + std::to_string(error);
    return place.folderPath + " | " + place.name;
}

class FilePlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Root() / "real/sub");
        WriteFile(Root() / "real/file", "data");
        fs::create_symlink("real", Root() / "to-real");
        fs::create_symlink("real/file", Root() / "to-file");
        fs::create_symlink("../missing", Root() / "real/sub/dangling");
        fs::create_symlink("loop-b", Root() / "loop-a");
        fs::create_symlink("loop-a", Root() / "loop-b");
    }
    fs::path Root() const { return box_.Root(); }
    std::string At(const std::string& relative) const { return (Root() / relative).string(); }

    testing::Sandbox box_;
};

// Links are followed as the system follows them; the folder and name are those of the file itself.
TEST_F(FilePlaceTest, LinksAreFollowedToTheFileTheyName) {
    const std::string real = At("real");
    const struct {
        const char* path;
        FinalLink finalLink;
        std::string expected;
    } cases[] = {
        {"real/file", FinalLink::kFollow, real + " | file"},
        {"to-real/new", FinalLink::kFollow, real + " | new"},
        {"to-file", FinalLink::kFollow, real + " | file"},
        {"to-file", FinalLink::kReplace, Root().string() + " | to-file"},
        {"real/sub/dangling", FinalLink::kFollow, real + " | missing"},
        {"real/sub/../sub/./x", FinalLink::kFollow, At("real/sub") + " | x"},
        {"to-real/sub/..//file", FinalLink::kFollow, real + " | file"},
        {"loop-a", FinalLink::kFollow, "errno " + std::to_string(ELOOP)},
        {"real/", FinalLink::kFollow, "errno " + std::to_string(EISDIR)},
        {"real/sub/..", FinalLink::kFollow, "errno " + std::to_string(EISDIR)},
        {"missing/x", FinalLink::kFollow, "errno " + std::to_string(ENOENT)},
        {"real/file/x", FinalLink::kFollow, "errno " + std::to_string(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Resolved(At(c.path), c.finalLink), c.expected);
    }
}

// In a sticky folder a link is followed only when it is the user's or the folder owner's: another
// user's link there cannot choose the file that gets written, neither as the last name nor on the way.
TEST_F(FilePlaceTest, AnotherUsersLinkInAStickyFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    const fs::path shared = Root() / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const fs::path plain = Root() / "plain";
    fs::create_directories(plain);
    ASSERT_EQ(chmod(plain.c_str(), 0777), 0);
    const auto link = [&](const fs::path& folder, const char* name, const char* target, uid_t owner) {
        fs::create_symlink(target, folder / name);
        EXPECT_EQ(lchown((folder / name).c_str(), owner, owner), 0);
        return (folder / name).string();
    };
    const std::string refused = "errno " + std::to_string(EACCES);
    const std::string file = At("real") + " | file";
    const struct {
        std::string path;
        FinalLink finalLink;
        std::string expected;
    } cases[] = {
        {link(shared, "other", "../real/file", kOtherUser), FinalLink::kFollow, refused},
        {link(shared, "other-folder", "../real", kOtherUser) + "/file", FinalLink::kFollow, refused},
        {link(shared, "mine", "../real/file", geteuid()), FinalLink::kFollow, file},
        {link(plain, "other", "../real/file", kOtherUser), FinalLink::kFollow, file},
        {(shared / "other").string(), FinalLink::kReplace, shared.string() + " | other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Resolved(c.path, c.finalLink), c.expected);
    }
    // The folder's owner may place links there for others.
    ASSERT_EQ(chown(shared.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(Resolved((shared / "other").string()), file);
    std::string resolved;
    EXPECT_EQ(ResolvePathForWriting((shared / "other").string(), resolved), 0);
    EXPECT_EQ(resolved, At("real/file"));
}

class NewFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Folder()); }
    fs::path Folder() const { return box_.Root() / "work"; }
    testing::Sandbox box_;
};

// Until Commit the place keeps what it holds; a replaced file keeps its permission bits, a new one gets
// the mode less the umask; a commit that must not replace refuses a name taken meanwhile.
TEST_F(NewFileTest, ThePlaceChangesOnlyAtCommit) {
    const fs::path old = Folder() / "old.txt";
    WriteFile(old, "old");
    ASSERT_EQ(chmod(old.c_str(), 0604), 0);
    const mode_t mask = umask(027);
    {
        NewFile replacing;
        ASSERT_EQ(replacing.Open(old.string()), 0);
        ASSERT_NE(replacing.Existing(), nullptr);
        ASSERT_EQ(write(replacing.Descriptor(), "new", 3), 3);
        EXPECT_EQ(ReadFile(old), "old");
        EXPECT_EQ(replacing.Commit(true, true), 0);
    }
    EXPECT_EQ(ReadFile(old), "new");
    EXPECT_EQ(fs::status(old).permissions(), fs::perms(0604));
    {
        NewFile fresh;
        ASSERT_EQ(fresh.Open((Folder() / "fresh.txt").string()), 0);
        EXPECT_EQ(fresh.Existing(), nullptr);
        WriteFile(Folder() / "fresh.txt", "taken meanwhile");
        EXPECT_EQ(fresh.Commit(false, false), EEXIST);
        fs::remove(Folder() / "fresh.txt");
        NewFile again;
        ASSERT_EQ(again.Open((Folder() / "fresh.txt").string()), 0);
        EXPECT_EQ(again.Commit(false, false), 0);
    }
    umask(mask);
    EXPECT_EQ(fs::status(Folder() / "fresh.txt").permissions(), fs::perms(0640));
    {
        NewFile dropped;
        ASSERT_EQ(dropped.Open((Folder() / "dropped.txt").string()), 0);
    }
    EXPECT_EQ(Listing(Folder()), "fresh.txt old.txt");
}

// A process that ends half-way through a new file leaves nothing behind: the file has no name yet.
TEST_F(NewFileTest, AProcessKilledHalfWayLeavesNothing) {
    const std::string before = Listing(Folder());
    const pid_t child = fork();
    if (child == 0) {
        NewFile file;
        if (file.Open((Folder() / "half.bin").string()) == 0 && write(file.Descriptor(), "half", 4) == 4)
            raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Listing(Folder()), before);
}

// Named temporaries of ended processes of this user go at the next writer in the folder; those of a
// running process, of another user, and other names stay.
TEST_F(NewFileTest, StaleTemporariesOfEndedProcessesGoAtTheNextWrite) {
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(getpid());
    const std::vector<std::string> gone = {".vell-new-" + ended + "-00000000abcd",
                                           ".vell-copy-" + ended + "-000000001234"};
    std::vector<std::string> kept = {".vell-new-" + running + "-00000000abcd",
                                     ".vell-journal-" + ended + "-000000000001", ".vell-new-x-1",
                                     ".other-" + ended + "-1", "kept.txt"};
    for (const std::string& name : gone)
        WriteFile(Folder() / name, "left");
    for (const std::string& name : kept)
        WriteFile(Folder() / name, "mine");
    fs::create_directory(Folder() / (".vell-copy-" + ended + "-00000000ffff"));
    kept.push_back(".vell-copy-" + ended + "-00000000ffff"); // a folder: for the copy to remove whole
    if (geteuid() == 0) {
        const std::string others = ".vell-new-" + ended + "-0000000000ff";
        WriteFile(Folder() / others, "theirs");
        ASSERT_EQ(lchown((Folder() / others).c_str(), kOtherUser, kOtherUser), 0);
        kept.push_back(others);
    }
    NewFile file;
    ASSERT_EQ(file.Open((Folder() / "kept.txt").string()), 0);
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(Folder() / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(Folder() / name)) << name;
}

} // namespace
} // namespace vell
