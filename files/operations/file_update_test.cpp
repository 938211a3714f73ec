#include "files/operations/file_update.h"

#include "base/unique_fd.h"
#include "files/operations/item_info.h"
#include "files/paths/path_utilities.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

std::span<const uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The names in the folder that an update leaves behind when it fails to clean up.
std::string Leftovers(const fs::path& folder) {
    std::string names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".vell-", 0) == 0)
            names += entry.path().filename().string() + " ";
    return names;
}

struct UpdateCase {
    const char* name;
    std::vector<FilePiece> pieces;
    const char* contents;
};

class FileUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Folder());
        WriteFile(File(), kOriginal);
        fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::create_hard_link(File(), Folder() / "link.bin");
    }

    fs::path Folder() const { return box_.Data() / "songs"; }
    fs::path File() const { return Folder() / "song.bin"; }

    static constexpr const char* kOriginal = "HEAD:the body of the file:TAIL";
    testing::Sandbox box_;
};

// Whether the ranges stay where they are (then only new bytes are written) or move (then the file is
// rewritten from a scratch file), the file keeps its inode, hard links, mode and attributes, and no
// helper file is left.
TEST_F(FileUpdateTest, TheFileStaysTheSameFileWithNewContents) {
    const std::string head = "head:", longer = "LONGER HEAD:", tail = ":tail";
    const UpdateCase cases[] = {
        {"same-size head",
         {FilePiece::Bytes(Span(head)), FilePiece::Range(5, 30)},
         "head:the body of the file:TAIL"},
        {"longer head",
         {FilePiece::Bytes(Span(longer)), FilePiece::Range(5, 30)},
         "LONGER HEAD:the body of the file:TAIL"},
        {"no head", {FilePiece::Range(5, 30)}, "the body of the file:TAIL"},
        {"shorter end", {FilePiece::Range(0, 25)}, "HEAD:the body of the file"},
        {"new end",
         {FilePiece::Range(0, 25), FilePiece::Bytes(Span(tail))},
         "HEAD:the body of the file:tail"},
        {"longer end",
         {FilePiece::Range(0, 30), FilePiece::Bytes(Span(tail))},
         "HEAD:the body of the file:TAIL:tail"},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(File(), kOriginal);
        const bool attributes = WriteTypeCreator(File().string(), {FourCC("MPG3"), FourCC("TVWD")}).ok();
        struct stat before {};
        ASSERT_EQ(stat(File().c_str(), &before), 0);

        FileUpdate update;
        ASSERT_TRUE(update.Open(File().string()).ok());
        EXPECT_EQ(update.Size(), 30u);
        const Status written = update.Write(c.pieces);
        EXPECT_TRUE(written.ok()) << written.code() << " " << written.message();

        EXPECT_EQ(ReadFile(File()), c.contents);
        EXPECT_EQ(ReadFile(Folder() / "link.bin"), c.contents);
        struct stat after {};
        ASSERT_EQ(stat(File().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        if (attributes) {
            EXPECT_EQ(ReadTypeCreator(File().string()).creator, FourCC("TVWD"));
        }
        EXPECT_EQ(Leftovers(box_.Root()), "");
    }
}

TEST_F(FileUpdateTest, OpenRefusesWhatIsNoWritablePlainFile) {
    FileUpdate update;
    EXPECT_EQ(update.Open((Folder() / "missing.bin").string()).code(), err::kFileNotFound);
    EXPECT_EQ(update.Open(Folder().string()).code(), err::kNotAFile);
    ASSERT_EQ(mkfifo((Folder() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(update.Open((Folder() / "pipe").string()).code(), err::kNotAFile);
    EXPECT_EQ(update.Write({FilePiece::Range(0, 1)}).code(), err::kParamError) << "nothing open";
}

// Permissions apply to a user without privileges: a read-only file is refused and stays as it is; a
// writable file in a folder that user cannot write is updated, its helper files kept in the user's
// temporary-items folder and removed again.
TEST_F(FileUpdateTest, PermissionsOfTheFileNotOfItsFolderDecide) {
    WriteFile(Folder() / "read-only.bin", kOriginal);
    fs::permissions(Folder() / "read-only.bin", fs::perms::owner_read);
    std::optional<std::string> outcome = testing::RunUnprivileged(box_, [&] {
        FileUpdate readOnly;
        std::string answers = std::to_string(readOnly.Open((Folder() / "read-only.bin").string()).code());
        fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
        const std::string longer = "LONGER HEAD:", same = "longer head:";
        for (const std::vector<FilePiece>& pieces :
             {std::vector{FilePiece::Bytes(Span(longer)), FilePiece::Range(5, 30)},
              std::vector{FilePiece::Bytes(Span(same)), FilePiece::Range(12, 37)}}) {
            FileUpdate update;
            Status status = update.Open(File().string());
            if (status.ok())
                status = update.Write(pieces);
            answers += " " + std::to_string(status.code()) + ":" + ReadFile(File());
        }
        fs::permissions(Folder(), fs::perms::owner_all);
        const fs::path temporaryItems =
            box_.Root() / ("vellarion-" + std::to_string(geteuid())) / "TemporaryItems";
        return answers + (fs::is_directory(temporaryItems) ? " used" : " unused") + " [" +
               Leftovers(box_.Root()) + "]";
    });
    if (!outcome)
        GTEST_SKIP() << "no process without privileges";
    EXPECT_EQ(*outcome,
              "-54 0:LONGER HEAD:the body of the file:TAIL 0:longer head:the body of the file:TAIL used []");
    EXPECT_EQ(ReadFile(Folder() / "read-only.bin"), kOriginal);
}

// A write that fails half-way leaves the file as it was and no helper file behind: a file size limit
// lets the new contents grow only so far, in a scratch file or in the file itself.
TEST_F(FileUpdateTest, AFailedWriteLeavesTheFileAsItWas) {
    std::optional<std::string> outcome = testing::RunInChild(
        [] {
            const struct rlimit limit = {32, 32};
            return signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            const std::string longer = "LONGER HEAD:", head = "head:", tail = ":tail";
            std::string answers;
            for (const std::vector<FilePiece>& pieces :
                 {std::vector{FilePiece::Bytes(Span(longer)), FilePiece::Range(5, 30)},
                  std::vector{FilePiece::Bytes(Span(head)), FilePiece::Range(5, 30),
                              FilePiece::Bytes(Span(tail))}}) {
                FileUpdate update;
                Status status = update.Open(File().string());
                if (status.ok())
                    status = update.Write(pieces);
                answers += std::to_string(status.code()) + ":" + ReadFile(File()) + " ";
            }
            return answers + "[" + Leftovers(box_.Root()) + "]";
        });
    if (!outcome)
        GTEST_SKIP() << "no file size limit here";
    const std::string tooLarge = std::to_string(ErrnoToOSErr(EFBIG));
    EXPECT_EQ(*outcome, tooLarge + ":" + kOriginal + " " + tooLarge + ":" + kOriginal + " []");
}

// A large file's bytes, read at once.
std::string ReadLargeFile(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || pread(fd.Get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return "unreadable";
    return bytes;
}

// The bytes of a large file, different at every offset for each seed.
std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 131) % 251);
    return bytes;
}

// An update is never seen half done. A process killed while it rewrites the file (from a scratch file
// when the head grows, in place when it keeps its size) leaves its journal behind, from which the next
// open completes the update or undoes it: the file is then all new or all old, and nothing is left.
TEST_F(FileUpdateTest, AnUpdateKilledWhileItWritesTheFileIsCompletedOrUndoneAtTheNextOpen) {
    constexpr size_t kSize = 16 << 20;
    const std::string original = Pattern(kSize, 'a');
    const std::string longerHead = Pattern(1 << 20, 'x');
    const std::string sameSizeHead = Pattern(kSize / 2, 'y');
    const struct {
        const char* name;
        std::vector<FilePiece> pieces;
        std::string contents;
    } cases[] = {
        {"through a scratch file",
         {FilePiece::Bytes(Span(longerHead)), FilePiece::Range(4096, kSize)},
         longerHead + original.substr(4096)},
        {"in place",
         {FilePiece::Bytes(Span(sameSizeHead)), FilePiece::Range(kSize / 2, kSize)},
         sameSizeHead + original.substr(kSize / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(File(), original);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileUpdate update;
            const bool done = update.Open(File().string()).ok() && update.Write(c.pieces).ok();
            _exit(done ? 0 : 1);
        }
        // The process is killed as soon as the file's first bytes change: in the middle of its rewrite.
        UniqueFd watched(open(File().c_str(), O_RDONLY | O_CLOEXEC));
        char head[16] = {};
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (pread(watched.Get(), head, sizeof head, 0) == sizeof head &&
                original.compare(0, sizeof head, head, sizeof head) != 0) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "the update ended before it could be killed";

        FileUpdate next;
        ASSERT_TRUE(next.Open(File().string()).ok());
        const std::string now = ReadLargeFile(File());
        EXPECT_TRUE(now == original || now == c.contents)
            << "half new, half old: " << now.size() << " bytes, new head "
            << (now.compare(0, 16, c.contents, 0, 16) == 0);
        EXPECT_EQ(fs::hard_link_count(File()), 2u) << "the same file";
        EXPECT_EQ(Leftovers(box_.Root()), "");
    }
}

} // namespace
} // namespace vell::files
