#include "files/operations/file_manager.h"

#include "base/error_codes.h"
#include "base/unique_fd.h"
#include "core/handlers/handlers.h"
#include "files/operations/file_tree.h"
#include "files/operations/item_info.h"
#include "files/paths/path_parsers.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::WriteFile;

using Handler = int16_t (*)(int16_t, const HostExprEnv*, const HostDataVect*, HostData*);

class FileManager : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        fs::create_directories(Data() / "x");
        WriteFile(Data() / "a.jpg", "jpeg");
        ASSERT_EQ(FileSpecFromPOSIXPath(Globals()->defaultFolder, Data().c_str()), err::kNoError);
    }

    fs::path Data() const { return box.Data(); }

    testing::Sandbox box;
};

// The export of a container stored by reference copies with the internal id 1066: a new name without
// an extension receives the source's.
TEST_F(FileManager, TheExportsCopyKeepsTheExtension) {
    EXPECT_EQ(Run(handlers::Vell_CopyItem, {"a.jpg", "x/b", 0.0}, 1066), "");
    EXPECT_EQ(ReadFile(Data() / "x" / "b.jpg"), "jpeg");
    EXPECT_EQ(Run(handlers::Vell_CopyItem, {"a.jpg", "x/c.png", 0.0}, 1066), "");
    EXPECT_TRUE(fs::exists(Data() / "x" / "c.png"));
    EXPECT_EQ(Run(handlers::Vell_CopyItem, {"a.jpg", "x", 0.0}, 1066), "");
    EXPECT_TRUE(fs::exists(Data() / "x" / "a.jpg"));
    EXPECT_EQ(Run(handlers::Vell_CopyItem, {"a.jpg", "x/d", 0.0}, 66), "");
    EXPECT_TRUE(fs::exists(Data() / "x" / "d"));
    EXPECT_EQ(answer_, 0);
}

TEST_F(FileManager, CopiesKeepModeDatesAndAttributes) {
    const fs::path source = Data() / "a.jpg";
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    bool attributes = WriteTypeCreator(source.string(), {FourCC("JPEG"), FourCC("8BIM")}) == err::kNoError;

    ASSERT_EQ(FileManagerCopyItem(source.string(), (Data() / "x").string(), true, false, nullptr),
              err::kNoError);
    struct stat copy;
    ASSERT_EQ(stat((Data() / "x" / "a.jpg").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1200000000);
    if (attributes) {
        EXPECT_EQ(ReadTypeCreator((Data() / "x" / "a.jpg").string()).creator, FourCC("8BIM"));
    }
}

// A FIFO inside a copied folder is made anew, never opened (opening it would wait for a writer).
TEST_F(FileManager, FifosAreRecreatedNotRead) {
    fs::create_directories(Data() / "f");
    ASSERT_EQ(mkfifo((Data() / "f" / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(FileManagerCopyItem((Data() / "f").string(), (Data() / "x").string(), true, false, nullptr),
              err::kNoError);
    EXPECT_TRUE(fs::is_fifo(Data() / "x" / "f" / "pipe"));
    EXPECT_EQ(
        FileManagerCopyItem((Data() / "f" / "pipe").string(), (Data() / "x").string(), true, false, nullptr),
        err::kNoError);
    EXPECT_TRUE(fs::is_fifo(Data() / "x" / "pipe"));
}

// A replacing copy swaps the complete copy in, whatever kind of item was there.
TEST_F(FileManager, ReplacingAFolderByAFile) {
    fs::create_directories(Data() / "x" / "t" / "inner");
    WriteFile(Data() / "x" / "t" / "inner" / "old.txt", "old");
    const std::string name = "t";
    ASSERT_EQ(FileManagerCopyItem((Data() / "a.jpg").string(), (Data() / "x").string(), true, true, &name),
              err::kNoError);
    EXPECT_EQ(ReadFile(Data() / "x" / "t"), "jpeg");
    EXPECT_EQ(std::distance(fs::directory_iterator(Data() / "x"), fs::directory_iterator()), 1);
}

TEST_F(FileManager, ProtectedItems) {
    fs::create_directory_symlink(box.Home(), Data() / "home-link");
    EXPECT_TRUE(IsProtectedItem("/"));
    EXPECT_TRUE(IsProtectedItem(Data().string()));
    EXPECT_TRUE(IsProtectedItem(Data().string() + "/"));
    EXPECT_TRUE(IsProtectedItem(box.Home().string()));
    EXPECT_TRUE(IsProtectedItem(box.Root().string()));
    EXPECT_TRUE(IsProtectedItem((Data() / "x" / "..").string()));
    EXPECT_FALSE(IsProtectedItem((Data() / "home-link").string()));
    EXPECT_FALSE(IsProtectedItem((Data() / "x").string()));
    EXPECT_EQ(FileManagerRemoveItem(box.Home().string()), err::kPermissionError);
    EXPECT_EQ(FileManagerTrashItem(Data().string()), err::kPermissionError);
    const std::string name = "home";
    EXPECT_EQ(FileManagerCopyItem((Data() / "a.jpg").string(), box.Root().string(), true, true, &name),
              err::kPermissionError);
    EXPECT_TRUE(fs::is_directory(box.Home()));
}

TEST_F(FileManager, RenameAndCreateRefuseNamesThatLeaveTheFolder) {
    for (const char* name : {"", ".", "..", "a/b", "../a"})
        EXPECT_EQ(FileManagerRenameItem((Data() / "a.jpg").string(), name), err::kBadName) << name;
    EXPECT_EQ(FileManagerCreateDirectory(Data().string(), "a/../../b"), err::kBadName);
    EXPECT_EQ(FileManagerCreateDirectory(Data().string(), "n/m/"), err::kNoError);
    EXPECT_TRUE(fs::is_directory(Data() / "n" / "m"));
}

// Across file systems a move is a complete copy followed by the removal of the original. The second
// file system is a temporary folder of this test in /dev/shm.
TEST_F(FileManager, MovesAcrossFileSystems) {
    std::string pattern = "/dev/shm/vell-move-XXXXXX";
    if (!fs::is_directory("/dev/shm") || mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no second file system";
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{pattern};
    struct stat a, b;
    if (stat(pattern.c_str(), &a) != 0 || stat(Data().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system";

    fs::create_directories(fs::path(pattern) / "m" / "sub");
    WriteFile(fs::path(pattern) / "m" / "sub" / "s.txt", "s");
    ASSERT_EQ(FileManagerMoveItem(pattern + "/m", (Data() / "x").string()), err::kNoError);
    EXPECT_EQ(ReadFile(Data() / "x" / "m" / "sub" / "s.txt"), "s");
    EXPECT_FALSE(fs::exists(fs::path(pattern) / "m"));

    WriteFile(fs::path(pattern) / "a.jpg", "other");
    EXPECT_EQ(FileManagerMoveItem(pattern + "/a.jpg", Data().string()), err::kDuplicateName);
    EXPECT_EQ(ReadFile(Data() / "a.jpg"), "jpeg");
    EXPECT_EQ(ReadFile(fs::path(pattern) / "a.jpg"), "other");
}

// The system folders of the folder codes are refused like the home folder. Tried by a user without
// privileges, who could not delete them anyway: the answer must be the refusal, not a failed removal.
TEST_F(FileManager, DeleteRefusesTheSystemFolders) {
    std::optional<std::string> answers = testing::RunUnprivileged(box, [&] {
        std::string each = Run(handlers::Vell_DeleteItem, {".S", 1.0});
        each += "|" + Run(handlers::Vell_DeleteItem, {".A", 2.0});
        return each + "|" + Run(handlers::Vell_DeleteItem, {".R/usr/share", 1.0});
    });
    if (!answers)
        GTEST_SKIP() << "no process without privileges";
    const std::string refused =
        "$-54:DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds "
        "one";
    EXPECT_EQ(*answers, refused + "|" + refused + "|" + refused);
}

// A folder that can be read but not searched lists names whose items cannot be looked at: the listing
// fails rather than answering an empty list.
TEST_F(FileManager, AFolderThatCannotBeSearchedFailsToList) {
    fs::create_directories(Data() / "locked");
    WriteFile(Data() / "locked" / "inside.txt", "x");
    fs::permissions(Data() / "locked", fs::perms::owner_read);
    std::optional<std::string> listed = testing::RunUnprivileged(box, [&] {
        std::string answers = Run(handlers::Vell_ListFolder, {"locked", 1.0});
        return answers + "|" + Run(handlers::Vell_ListFolder, {"x", 1.0});
    });
    fs::permissions(Data() / "locked", fs::perms::owner_all);
    if (!listed)
        GTEST_SKIP() << "no process without privileges";
    EXPECT_EQ(*listed, "$-54:ListFolder failed|");
}

// A bind mount of the same file system inside a folder is a mount all the same: deleting the folder, or
// replacing it by a copy, must neither empty the mounted folder nor remove anything else, and leaves no
// hidden copy behind.
TEST_F(FileManager, ABindMountInsideIsNeverEnteredAndNothingIsRemoved) {
    fs::create_directories(box.Root() / "mounted");
    WriteFile(box.Root() / "mounted" / "precious.txt", "precious");
    fs::create_directories(Data() / "holder" / "mnt");
    WriteFile(Data() / "holder" / "inner.txt", "inner");
    fs::create_directories(Data() / "x" / "holder");
    WriteFile(Data() / "x" / "holder" / "new.txt", "new");

    std::optional<std::string> outcome =
        testing::RunWithBindMount(box.Root() / "mounted", Data() / "holder" / "mnt", [&] {
            auto state = [&] {
                size_t hidden = 0;
                for (const auto& entry : fs::directory_iterator(Data()))
                    hidden += entry.path().filename().string().rfind(".vell-", 0) == 0;
                return std::string(fs::exists(Data() / "holder" / "inner.txt") ? "inner " : "") +
                       (fs::exists(Data() / "holder" / "mnt" / "precious.txt") ? "precious " : "") +
                       std::to_string(hidden) + " hidden";
            };
            std::string answers = Run(handlers::Vell_DeleteItem, {"holder", 1.0});
            answers += "|" + state() + "|";
            answers += Run(handlers::Vell_CopyItem, {"x/holder", "/Data", 1.0});
            answers += "|" + state() + "|";
            return answers + Run(handlers::Vell_DeleteItem, {"holder/mnt", 1.0});
        });
    if (!outcome)
        GTEST_SKIP() << "no bind mount can be made here";
    const std::string refused =
        "$-54:DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds "
        "one";
    EXPECT_EQ(*outcome,
              refused + "|inner precious 0 hidden|$-54:CopyItem failed|inner precious 0 hidden|" + refused);
    EXPECT_EQ(ReadFile(box.Root() / "mounted" / "precious.txt"), "precious");
}

// Gives every folder below the root owner permissions back, so that the sandbox can go.
void OpenUp(const fs::path& root) {
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
}

// A copy that fails part-way (on a folder the user cannot read) is removed whole, read-only folders it
// had copied by then included; a replace whose old item could not be removed changes nothing. Tried by
// a user without privileges, for whom permissions apply.
TEST_F(FileManager, FailedCopiesLeaveNothingBehind) {
    const fs::path source = Data() / "Src";
    for (int i = 0; i < 8; ++i) {
        fs::create_directories(source / ("ro-" + std::to_string(i)));
        WriteFile(source / ("ro-" + std::to_string(i)) / "f.txt", "f");
        fs::permissions(source / ("ro-" + std::to_string(i)), fs::perms::owner_read | fs::perms::owner_exec);
    }
    fs::create_directories(source / "unreadable");
    fs::permissions(source / "unreadable", fs::perms::none);
    fs::create_directories(Data() / "x" / "t" / "locked");
    WriteFile(Data() / "x" / "t" / "locked" / "old.txt", "old");
    fs::permissions(Data() / "x" / "t" / "locked", fs::perms::owner_read | fs::perms::owner_exec);

    std::optional<std::string> outcome = testing::RunUnprivileged(box, [&] {
        const fs::path copies = Data() / "copies";
        fs::create_directories(copies);
        std::string answers = std::to_string(
            FileManagerCopyItem(source.string(), copies.string(), true, false, nullptr).code());
        answers += "|" + Listing(copies) + "|";
        const std::string name = "t";
        answers += std::to_string(
            FileManagerCopyItem((Data() / "a.jpg").string(), (Data() / "x").string(), true, true, &name)
                .code());
        return answers + "|" + Listing(Data() / "x") + "|" + Listing(Data() / "x" / "t" / "locked");
    });
    OpenUp(Data());
    if (!outcome)
        GTEST_SKIP() << "no process without privileges";
    EXPECT_EQ(*outcome, "-54||-54|t|old.txt");
}

// A folder is copied as `cp -a` copies it: a sparse file stays sparse, files linked twice in the folder
// stay one file in the copy (a link from outside the folder does not join them to it), and FIFOs,
// sockets and (for root) devices are made anew, their permissions kept, instead of failing the copy.
TEST_F(FileManager, ACopiedFolderKeepsHolesLinksAndSpecialItems) {
    const fs::path source = Data() / "tree";
    fs::create_directories(source / "sub");
    constexpr off_t kHole = 16 << 20;
    {
        UniqueFd sparse(open((source / "sparse.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(sparse.Valid());
        ASSERT_EQ(pwrite(sparse.Get(), "head", 4, 0), 4);
        ASSERT_EQ(pwrite(sparse.Get(), "tail", 4, kHole), 4);
        ASSERT_EQ(ftruncate(sparse.Get(), kHole + 4096 * 4), 0);
    }
    WriteFile(source / "linked.txt", "one file");
    fs::create_hard_link(source / "linked.txt", source / "sub" / "also-linked.txt");
    fs::create_hard_link(source / "linked.txt", Data() / "outside.txt");
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0640), 0);
    ASSERT_EQ(mknod((source / "socket").c_str(), S_IFSOCK | 0600, 0), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod((source / "null").c_str(), S_IFCHR | 0604, makedev(1, 3)), 0);
    }

    ASSERT_EQ(FileManagerCopyItem(source.string(), (Data() / "x").string(), true, false, nullptr),
              err::kNoError);
    const fs::path copy = Data() / "x" / "tree";
    struct stat sparse {};
    ASSERT_EQ(stat((copy / "sparse.bin").c_str(), &sparse), 0);
    EXPECT_EQ(sparse.st_size, kHole + 4096 * 4);
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20) << "the hole was filled";
    UniqueFd copied(open((copy / "sparse.bin").c_str(), O_RDONLY | O_CLOEXEC));
    char head[4] = {}, tail[4] = {};
    EXPECT_EQ(pread(copied.Get(), head, 4, 0), 4);
    EXPECT_EQ(pread(copied.Get(), tail, 4, kHole), 4);
    EXPECT_EQ(std::string(head, 4) + std::string(tail, 4), "headtail");
    struct stat linked {};
    struct stat also {};
    ASSERT_EQ(stat((copy / "linked.txt").c_str(), &linked), 0);
    ASSERT_EQ(stat((copy / "sub" / "also-linked.txt").c_str(), &also), 0);
    EXPECT_EQ(linked.st_ino, also.st_ino);
    EXPECT_EQ(linked.st_nlink, 2u);
    EXPECT_TRUE(fs::is_fifo(copy / "pipe"));
    EXPECT_EQ(fs::status(copy / "pipe").permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_socket(copy / "socket"));
    if (root) {
        struct stat device {};
        ASSERT_EQ(lstat((copy / "null").c_str(), &device), 0);
        EXPECT_TRUE(S_ISCHR(device.st_mode));
        EXPECT_EQ(device.st_rdev, makedev(1, 3));
        EXPECT_EQ(device.st_mode & 07777, 0604u);
    }
}

// A copy that finds the disk full answers -34 (the disk is full), as the system's own file manager
// does, and leaves nothing of itself; the item it was to replace stays as it was.
TEST_F(FileManager, ACopyOntoAFullDiskAnswersDiskFull) {
    const fs::path small = Data() / "small";
    fs::create_directories(small);
    WriteFile(Data() / "big.bin", std::string(2 << 20, 'b'));
    fs::create_directories(Data() / "folder");
    WriteFile(Data() / "folder" / "big.bin", std::string(2 << 20, 'f'));
    std::optional<std::string> outcome = testing::RunWithSmallDisk(small, 1 << 20, [&] {
        WriteFile(small / "old.bin", "old");
        std::string answers = Run(handlers::Vell_CopyItem, {"big.bin", "small", 0.0});
        answers += "|" + Run(handlers::Vell_CopyItem, {"folder", "small", 0.0});
        answers += "|" + Run(handlers::Vell_CopyItem, {"big.bin", "small/old.bin", 1.0});
        return answers + "|" + Listing(small) + "|" + ReadFile(small / "old.bin");
    });
    if (!outcome)
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    EXPECT_EQ(*outcome, "$-34:CopyItem failed|$-34:CopyItem failed|$-34:CopyItem failed|old.bin|old");
}

// The copy an export makes (internal id 1066) is a new file of the user's: it gets 0666 less the umask,
// not the permissions of its source (a temporary item is the user's alone, 0600); a file it replaces
// keeps its own. A plain copy keeps the source's.
TEST_F(FileManager, TheExportsCopyGetsTheModeOfANewFile) {
    fs::permissions(Data() / "a.jpg", fs::perms(0600));
    WriteFile(Data() / "x" / "kept.jpg", "old");
    fs::permissions(Data() / "x" / "kept.jpg", fs::perms(0640));
    const mode_t mask = umask(022);
    const struct {
        const char* target;
        double replace;
        int16_t id;
        fs::perms mode;
    } cases[] = {
        {"x/new.jpg", 0, 1066, fs::perms(0644)},
        {"x/kept.jpg", 1, 1066, fs::perms(0640)},
        {"x/copy.jpg", 0, 66, fs::perms(0600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Run(handlers::Vell_CopyItem, {"a.jpg", c.target, c.replace}, c.id), "");
        EXPECT_EQ(ReadFile(Data() / c.target), "jpeg");
        EXPECT_EQ(fs::status(Data() / c.target).permissions(), c.mode);
    }
    umask(mask);
}

// Another user's links in a sticky folder (as in /tmp) steer no operation into the victim's folder: a
// link to a folder as a component before the last, or to a folder where a folder is asked for, is
// refused as a file about to be written refuses it, and the victim's items stay as they were. The
// attacker's links belong to another uid; the victim's calls run as a third one.
TEST_F(FileManager, AnotherUsersLinkInAStickyFolderSteersNoOperation) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the links, the folders and the calls their own users";
    constexpr uid_t kVictim = testing::kUnprivilegedUser;
    constexpr uid_t kAttacker = 60001;
    const fs::path victim = box.Root() / "victim";
    const fs::path mine = box.Root() / "mine";
    const fs::path shared = box.Root() / "shared";
    fs::create_directories(victim);
    fs::create_directories(mine);
    fs::create_directories(shared);
    WriteFile(victim / "precious.txt", "precious");
    WriteFile(mine / "src.txt", "src");
    for (const fs::path& item : {victim, victim / "precious.txt", mine, mine / "src.txt"})
        ASSERT_EQ(lchown(item.c_str(), kVictim, kVictim), 0);
    fs::permissions(box.Root(), fs::perms(0755));
    fs::permissions(shared, fs::perms(01777));
    fs::create_directory_symlink(victim, shared / "dirlink");
    ASSERT_EQ(lchown((shared / "dirlink").c_str(), kAttacker, kAttacker), 0);

    const std::string at = "/Linux" + shared.string() + "/dirlink";
    const std::string src = "/Linux" + mine.string() + "/src.txt";
    const std::string minePath = "/Linux" + mine.string();
    const struct {
        const char* name;
        Handler handler;
        std::vector<Value> parameters;
        const char* answer;
    } cases[] = {
        {"copy over", handlers::Vell_CopyItem, {src, at + "/precious.txt", 1.0}, "$-54:CopyItem failed"},
        {"copy as", handlers::Vell_CopyItem, {src, at + "/new.txt", 0.0}, "$-54:CopyItem failed"},
        {"copy into", handlers::Vell_CopyItem, {src, at, 0.0}, "$-54:CopyItem failed"},
        {"move into", handlers::Vell_MoveItem, {src, at}, "$-54:MoveItem failed"},
        {"move out", handlers::Vell_MoveItem, {at + "/precious.txt", minePath}, "$-54:MoveItem failed"},
        {"rename",
         handlers::Vell_RenameItem,
         {at + "/precious.txt", "renamed.txt"},
         "$-54:RenameItem failed"},
        {"delete", handlers::Vell_DeleteItem, {at + "/precious.txt", 0.0}, "$-54:DeleteItem failed"},
        {"trash", handlers::Vell_DeleteItem, {at + "/precious.txt", 2.0}, "$-54:DeleteItem failed"},
        {"create folder", handlers::Vell_CreateFolder, {at, "new"}, "$-54:CreateFolder failed"},
        {"create alias", handlers::Vell_CreateAlias, {src, at + "/alias"}, "$-54:CreateAlias failed"},
    };
    std::optional<std::string> outcome = testing::RunInChild(
        [&] { return setgroups(0, nullptr) == 0 && setgid(kVictim) == 0 && setuid(kVictim) == 0; },
        [&] {
            std::string answers;
            for (const auto& c : cases)
                answers += std::string(c.name) + ": " + Run(c.handler, c.parameters) + " (" +
                           Listing(victim) + " " + ReadFile(victim / "precious.txt") + ", " + Listing(mine) +
                           ")\n";
            return answers;
        });
    if (!outcome)
        GTEST_SKIP() << "no process of another user can be made here";
    std::string expected;
    for (const auto& c : cases)
        expected += std::string(c.name) + ": " + c.answer + " (precious.txt precious, src.txt)\n";
    EXPECT_EQ(*outcome, expected);
}

// A link that leads nowhere, or round in a loop, is an item of its own: it is renamed, moved, deleted
// and put into the trash as the link itself.
TEST_F(FileManager, DanglingAndLoopingLinksAreItemsOfTheirOwn) {
    fs::create_symlink("nowhere", Data() / "dangling");
    fs::create_symlink("loop-b", Data() / "loop-a");
    fs::create_symlink("loop-a", Data() / "loop-b");
    fs::create_symlink("gone", Data() / "trashed");
    const struct {
        Handler handler;
        std::vector<Value> parameters;
        const char* listing; // of Data() afterwards
    } cases[] = {
        {handlers::Vell_RenameItem, {"dangling", "renamed"}, "a.jpg loop-a loop-b renamed trashed x"},
        {handlers::Vell_MoveItem, {"loop-a", "x"}, "a.jpg loop-b renamed trashed x"},
        {handlers::Vell_DeleteItem, {"loop-b", 0.0}, "a.jpg renamed trashed x"},
        {handlers::Vell_DeleteItem, {"renamed", 1.0}, "a.jpg trashed x"},
        {handlers::Vell_DeleteItem, {"trashed", 2.0}, "a.jpg x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(Run(c.handler, c.parameters), "");
        EXPECT_EQ(Listing(Data()), c.listing);
    }
    EXPECT_TRUE(fs::is_symlink(Data() / "x" / "loop-a"));
    EXPECT_EQ(fs::read_symlink(box.Home() / ".local" / "share" / "Trash" / "files" / "trashed"), "gone");
}

// A folder that holds a mount point is neither deleted nor put into the trash (which would move the live
// mount): both answer the refusal, and nothing of the folder or the mounted file system changes.
TEST_F(FileManager, AFolderHoldingAMountPointIsNeitherDeletedNorTrashed) {
    fs::create_directories(Data() / "holder" / "inner" / "mnt");
    WriteFile(Data() / "holder" / "kept.txt", "kept");
    std::optional<std::string> outcome =
        testing::RunWithSmallDisk(Data() / "holder" / "inner" / "mnt", 1 << 20, [&] {
            WriteFile(Data() / "holder" / "inner" / "mnt" / "mounted.txt", "mounted");
            std::string answers;
            for (double mode : {1.0, 2.0})
                answers += Run(handlers::Vell_DeleteItem, {"holder", mode}) + "|" + Listing(Data()) + " " +
                           Listing(Data() / "holder") + " " +
                           ReadFile(Data() / "holder" / "inner" / "mnt" / "mounted.txt") + "\n";
            return answers;
        });
    if (!outcome)
        GTEST_SKIP() << "no file system can be mounted here (needs root)";
    const std::string refused =
        "$-54:DeleteItem refuses to delete a volume, the home folder, a system folder or a folder that holds "
        "one|a.jpg holder x inner kept.txt mounted\n";
    EXPECT_EQ(*outcome, refused + refused);
}

// An access ACL as the kernel stores it: owner rw-, user 65534 rw-, owning group r--, mask rw-, others
// ---. The mode's group bits show the mask (rw-), more than the owning group may do.
struct AclEntry {
    uint16_t tag, permissions;
    uint32_t id;
};

// An ACL as the kernel stores it in its attribute.
std::string AclBytes(std::initializer_list<AclEntry> entries) {
    std::string acl("\x02\0\0\0", 4);
    for (const AclEntry& entry : entries) {
        const uint8_t bytes[8] = {
            static_cast<uint8_t>(entry.tag),         static_cast<uint8_t>(entry.tag >> 8),
            static_cast<uint8_t>(entry.permissions), 0,
            static_cast<uint8_t>(entry.id),          static_cast<uint8_t>(entry.id >> 8),
            static_cast<uint8_t>(entry.id >> 16),    static_cast<uint8_t>(entry.id >> 24)};
        acl.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return acl;
}

std::string AccessAclGivingNobodyWrite() {
    return AclBytes({{0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
}

std::string Attribute(const fs::path& item, const char* name) {
    char value[4096];
    const ssize_t length = lgetxattr(item.c_str(), name, value, sizeof value);
    return length < 0 ? "" : std::string(value, static_cast<size_t>(length));
}

// A copy keeps what `cp -a` keeps: the ACLs of files and folders (a folder's default ACL too) and the
// attributes the user may set (trusted ones for root). Where the copy's file system keeps no ACL (ramfs),
// its mode gives the owning group no more than the ACL gave it, never the mask's wider access.
TEST_F(FileManager, CopiesKeepACLsOrNeverWidenAccess) {
    const std::string acl = AccessAclGivingNobodyWrite();
    const fs::path file = Data() / "shared.txt";
    const fs::path folder = Data() / "team";
    WriteFile(file, "shared");
    fs::create_directories(folder);
    if (setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACLs";
    const bool trusted = setxattr(file.c_str(), "trusted.vell", "t", 1, 0) == 0;
    ASSERT_EQ(fs::status(file).permissions(), fs::perms(0660));

    ASSERT_EQ(FileManagerCopyItem(file.string(), (Data() / "x").string(), true, false, nullptr),
              err::kNoError);
    ASSERT_EQ(FileManagerCopyItem(folder.string(), (Data() / "x").string(), true, false, nullptr),
              err::kNoError);
    EXPECT_EQ(Attribute(Data() / "x" / "shared.txt", "system.posix_acl_access"), acl);
    EXPECT_EQ(fs::status(Data() / "x" / "shared.txt").permissions(), fs::perms(0660));
    EXPECT_EQ(Attribute(Data() / "x" / "team", "system.posix_acl_default"), acl);
    if (trusted) {
        EXPECT_EQ(Attribute(Data() / "x" / "shared.txt", "trusted.vell"), "t");
    }

    const fs::path plain = Data() / "plain";
    fs::create_directories(plain);
    std::optional<std::string> outcome = testing::RunInChild(
        [&] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("ramfs", plain.c_str(), "ramfs", 0, nullptr) == 0;
        },
        [&] {
            const Status status = FileManagerCopyItem(file.string(), plain.string(), true, false, nullptr);
            struct stat copy {};
            lstat((plain / "shared.txt").c_str(), &copy);
            char mode[8];
            snprintf(mode, sizeof mode, "%04o", copy.st_mode & 07777);
            return std::to_string(status.code()) + " " + mode;
        });
    if (!outcome)
        GTEST_SKIP() << "no file system without ACLs can be mounted here (needs root)";
    EXPECT_EQ(*outcome, "0 0640");
}

// The files of a copied folder keep their permissions and data whatever the umask, and where the folder
// receiving the copy has a default ACL that would give new files narrower permissions.
TEST_F(FileManager, ACopiedFoldersFilesKeepTheirModesWhateverTheUmaskOrADefaultAcl) {
    const fs::path source = Data() / "modes";
    fs::create_directories(source);
    std::map<std::string, mode_t> modes;
    for (const mode_t mode : {0400, 0444, 0600, 0640, 0644, 0705, 0755, 0777, 01755, 02750, 04711}) {
        char name[16];
        snprintf(name, sizeof name, "%04o", mode);
        WriteFile(source / name, std::string(1000 + mode, 'd'));
        ASSERT_EQ(chmod((source / name).c_str(), mode), 0);
        struct stat info {};
        ASSERT_EQ(stat((source / name).c_str(), &info), 0);
        modes[name] = info.st_mode & 07777; // a set-group-id bit the user may not set is dropped
    }
    const std::string narrowDefault = AclBytes({{0x01, 6, ~0u}, {0x04, 0, ~0u}, {0x20, 0, ~0u}});
    const struct {
        const char* name;
        mode_t umask;
        bool narrowDefaultAcl;
    } cases[] = {{"no umask", 0, false},
                 {"umask 022", 022, false},
                 {"umask 077", 077, false},
                 {"a narrow default ACL", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Data() / c.name;
        fs::create_directories(folder);
        if (c.narrowDefaultAcl && setxattr(folder.c_str(), "system.posix_acl_default", narrowDefault.data(),
                                           narrowDefault.size(), 0) != 0)
            continue; // this file system keeps no ACLs
        const mode_t saved = umask(c.umask);
        const Status status = FileManagerCopyItem(source.string(), folder.string(), true, false, nullptr);
        umask(saved);
        ASSERT_EQ(status, err::kNoError);
        for (const auto& [name, mode] : modes) {
            SCOPED_TRACE(name);
            struct stat copy {};
            ASSERT_EQ(stat((folder / "modes" / name).c_str(), &copy), 0);
            EXPECT_EQ(copy.st_mode & 07777, mode);
            EXPECT_EQ(ReadFile(folder / "modes" / name), ReadFile(source / name));
        }
    }
}

// A symbolic link's own dates are kept, for a link copied as the item and for one in a copied folder.
TEST_F(FileManager, CopiedLinksKeepTheirOwnDates) {
    fs::create_directories(Data() / "tree");
    fs::create_symlink("../a.jpg", Data() / "tree" / "link");
    fs::create_symlink("a.jpg", Data() / "link");
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    for (const fs::path& link : {Data() / "tree" / "link", Data() / "link"})
        ASSERT_EQ(utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const struct {
        fs::path source;
        fs::path copiedLink;
    } cases[] = {
        {Data() / "tree", Data() / "x" / "tree" / "link"},
        {Data() / "link", Data() / "x" / "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copiedLink);
        ASSERT_EQ(FileManagerCopyItem(c.source.string(), (Data() / "x").string(), true, false, nullptr),
                  err::kNoError);
        struct stat copy {};
        ASSERT_EQ(lstat(c.copiedLink.c_str(), &copy), 0);
        EXPECT_TRUE(S_ISLNK(copy.st_mode));
        EXPECT_EQ(copy.st_mtim.tv_sec, 1200000000);
    }
}

// Makes a chain of `levels` nested folders "d" below the folder, a file at the bottom.
void MakeDeepTree(const fs::path& folder, int levels) {
    UniqueFd current(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels && current.Valid(); ++level) {
        ASSERT_EQ(mkdirat(current.Get(), "d", 0755), 0);
        current = UniqueFd(openat(current.Get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(current.Valid());
    UniqueFd file(openat(current.Get(), "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.Valid());
}

// How many folders deep the chain below the folder goes down to the file at its bottom; -1 without it.
int DeepTreeLevels(const fs::path& folder) {
    UniqueFd current(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int levels = 0;
    for (; current.Valid(); ++levels) {
        struct stat info;
        if (fstatat(current.Get(), "bottom.txt", &info, 0) == 0)
            return levels;
        current = UniqueFd(openat(current.Get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return -1;
}

// A tree far deeper than a path can name is copied, deleted and moved to another file system whole, as
// `cp -a` and `rm -rf` do; one deeper than the walks follow answers that it is too deep, never a loop
// of links, and nothing is copied or removed. The trees are made in /dev/shm where it is a file system
// of its own (quick to fill), the sandbox being the other one.
TEST_F(FileManager, DeepTreesAreCopiedMovedAndDeleted) {
    struct Cleanup {
        fs::path path;
        ~Cleanup() { (void)std::system(("rm -rf '" + path.string() + "'").c_str()); } // deeper than fs:: goes
    };
    std::string pattern = "/dev/shm/vell-deep-XXXXXX";
    struct stat shm {
    }, data{};
    const bool second = mkdtemp(pattern.data()) != nullptr;
    const fs::path base = second ? fs::path(pattern) : Data() / "trees";
    Cleanup cleanup{base};
    Cleanup dataCleanup{Data()};
    fs::create_directories(base / "x");
    MakeDeepTree(base, 1000);
    fs::rename(base / "d", base / "deep");
    fs::create_directories(base / "deeper");
    MakeDeepTree(base / "deeper", kMaxTreeDepth);
    const std::string at = "/Linux" + base.string();

    EXPECT_EQ(Run(handlers::Vell_CopyItem, {at + "/deep", at + "/x", 0.0}), "");
    EXPECT_EQ(DeepTreeLevels(base / "x" / "deep"), 999);
    EXPECT_EQ(Run(handlers::Vell_DeleteItem, {at + "/x/deep", 1.0}), "");
    EXPECT_EQ(Listing(base / "x"), "");

    const std::string tooDeep =
        "$-1410:The folder tree is more than " + std::to_string(kMaxTreeDepth) + " folders deep";
    EXPECT_EQ(Run(handlers::Vell_CopyItem, {at + "/deeper", at + "/x", 0.0}), tooDeep);
    EXPECT_EQ(Listing(base / "x"), "");
    EXPECT_EQ(Run(handlers::Vell_DeleteItem, {at + "/deeper", 1.0}), tooDeep);
    EXPECT_EQ(DeepTreeLevels(base / "deeper"), kMaxTreeDepth);

    if (!second || stat(base.c_str(), &shm) != 0 || stat(Data().c_str(), &data) != 0 ||
        shm.st_dev == data.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    ASSERT_EQ(FileManagerMoveItem((base / "deep").string(), Data().string()), err::kNoError);
    EXPECT_EQ(DeepTreeLevels(Data() / "deep"), 999);
    EXPECT_FALSE(fs::exists(base / "deep"));
}

TEST(FourCharCodeText, PrintableCodesReadAsTextOthersAsReversedHex) {
    EXPECT_EQ(FourCharCodeText(FourCC(0x54455854)), "TEXT");
    EXPECT_EQ(FourCharCodeText(FourCC(0x20202020)), "    ");
    EXPECT_EQ(FourCharCodeText(FourCC(0)), "00000000");
    EXPECT_EQ(FourCharCodeText(FourCC(0x01020304)), "04030201");
    EXPECT_EQ(FourCharCodeText(FourCC(0x414243FF)), "ff434241");
}

} // namespace
} // namespace vell::files
