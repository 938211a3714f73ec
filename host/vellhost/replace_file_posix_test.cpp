// vellhost -o writes its file as the plug-in's writers do (base/file_place.h): another user's link in a
// shared folder chooses no file, and nothing but a regular file is replaced.
#include "printing.h"

#include "base/unique_fd.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vellhost {
namespace {

namespace fs = std::filesystem;
using vell::testing::Listing;
using vell::testing::ReadFile;
using vell::testing::WriteFile;

constexpr uid_t kVictim = 60001;
constexpr uid_t kAttacker = 65534;

// What the write answers: "" or the text of its failure.
std::string Written(const fs::path& path) {
    try {
        WriteFileReplacing(path.string(), {'n', 'e', 'w'});
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override {
        fs::permissions(box_.Root(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    }
    vell::testing::Sandbox box_;
};

// The attacker's links in a shared folder (root's, mode 1777) to the victim's file and folder: the
// victim's write through either is refused, and the victim's folder stays as it was.
TEST_F(ReplaceFile, AnotherUsersLinkInASharedFolderChoosesNoFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the victim and the attacker are other users: that needs root";
    const fs::path shared = box_.Root() / "shared";
    const fs::path victim = box_.Root() / "victim";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::create_directories(victim);
    ASSERT_EQ(chown(victim.c_str(), kVictim, kVictim), 0);
    WriteFile(victim / "precious", "precious");
    ASSERT_EQ(chown((victim / "precious").c_str(), kVictim, kVictim), 0);
    for (const auto& [name, target] : {std::pair{"sm", victim / "precious"}, std::pair{"dirlink", victim}}) {
        fs::create_symlink(target, shared / name);
        ASSERT_EQ(lchown((shared / name).c_str(), kAttacker, kAttacker), 0);
    }
    for (const char* path : {"sm", "dirlink/precious", "dirlink/new"}) {
        SCOPED_TRACE(path);
        std::optional<std::string> answer = vell::testing::RunInChild(
            [] {
                return setgroups(0, nullptr) == 0 && setresgid(kVictim, kVictim, kVictim) == 0 &&
                       setresuid(kVictim, kVictim, kVictim) == 0;
            },
            [&] { return Written(shared / path); });
        ASSERT_TRUE(answer) << "no process as the victim";
        EXPECT_EQ(*answer, "cannot write " + (shared / path).string() + ": Permission denied");
        EXPECT_EQ(ReadFile(victim / "precious"), "precious");
        EXPECT_EQ(Listing(victim), "precious");
    }
}

// A FIFO, a socket or a folder at the path is refused and stays what it was.
TEST_F(ReplaceFile, OnlyARegularFileIsReplaced) {
    struct Row {
        const char* name;
        std::function<bool(const fs::path&)> make;
        mode_t type;
    };
    const std::vector<Row> rows = {
        {"fifo", [](const fs::path& item) { return mkfifo(item.c_str(), 0666) == 0; }, S_IFIFO},
        {"socket",
         [](const fs::path& item) {
             const vell::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, item.c_str(), sizeof address.sun_path - 1);
             return bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         S_IFSOCK},
        {"folder", [](const fs::path& item) { return fs::create_directory(item); }, S_IFDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path item = box_.Root() / row.name;
        ASSERT_TRUE(row.make(item));
        EXPECT_EQ(Written(item), "cannot write " + item.string() + ": not a plain file");
        struct stat after {};
        ASSERT_EQ(lstat(item.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, row.type);
    }
}

} // namespace
} // namespace vellhost
