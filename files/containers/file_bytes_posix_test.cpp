/*
 * Tests ReadFileToBuffer and WriteFileAtomically in a "work" folder inside a sandbox. The read
 * tests cover whole, empty, missing and capped files, a folder, a FIFO, and a sparse file over 2
 * GiB. The write tests cover creating, refusing, replacing with the old permissions kept, failing
 * under a file size limit, and bad names, missing folders and a folder as target. Each write test
 * also checks that the folder holds no temporary file afterwards.
 */
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "testing/file_size_limit.h"
#include "testing/file_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vell::files {
namespace {

std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

const uint8_t* Data(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using testing::FileSizeLimit;
using testing::ReadFile;
using testing::WriteFile;

class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    testing::Sandbox sandbox_;
    // folder_ is declared after sandbox_ and is built from sandbox_.Root(), so it must stay below
    // it: members are initialised in declaration order.
    const std::filesystem::path folder_ = sandbox_.Root() / "work";
    ByteBuffer buffer_;
};

TEST_F(FileBytesTest, ReadsAWholeFile) {
    const std::string bytes("zero\0one\xff", 9);
    WriteFile(Path("a.bin"), bytes);
    ASSERT_EQ(ReadFileToBuffer(Path("a.bin"), buffer_), 0);
    EXPECT_EQ(Bytes(buffer_), bytes);

    WriteFile(Path("empty"), "");
    ASSERT_EQ(ReadFileToBuffer(Path("empty"), buffer_), 0);
    EXPECT_EQ(buffer_.Size(), 0u);
}

TEST_F(FileBytesTest, OnlyPlainFilesAreRead) {
    EXPECT_EQ(ReadFileToBuffer(Path("missing"), buffer_), err::kFileNotFound);
    // An existing folder is refused as not a plain file, not opened.
    EXPECT_EQ(ReadFileToBuffer(folder_.string(), buffer_), err::kNotAFile);
    // A FIFO without a writer would block a plain open for ever.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileToBuffer(Path("fifo"), buffer_), err::kNotAFile);
}

TEST_F(FileBytesTest, AFileAboveTheCapIsNotRead) {
    WriteFile(Path("big"), std::string(11, 'x'));
    // {10} sets maxSize to 10 and keeps the default answer -108, so 11 bytes are too large; a cap
    // of 11 is enough, because only a size above the cap is refused.
    EXPECT_EQ(ReadFileToBuffer(Path("big"), buffer_, {10}), err::kMemoryFull);
    EXPECT_EQ(ReadFileToBuffer(Path("big"), buffer_, {11}), 0);
}

TEST_F(FileBytesTest, AFileLargerThanTwoGiBIsReadWhole) {
    // A sparse file: 2 GiB of zeros, then a tail that must arrive at its place.
    const uint64_t size = (uint64_t{2} << 30) + 4096;
    const std::string path = Path("sparse");
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(size - 4)), 4);
        ::close(fd);
    }
    ASSERT_EQ(ReadFileToBuffer(path, buffer_), 0);
    ASSERT_EQ(buffer_.Size(), size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer_.Data() + size - 4), 4), "tail");
    // A byte at 2^31, inside the hole, is read as zero, showing that the read went past the 2 GiB
    // mark.
    EXPECT_EQ(buffer_.Data()[uint64_t{1} << 31], 0);
}

TEST_F(FileBytesTest, WithoutReplaceANewFileIsWrittenAndAnExistingOneKept) {
    const std::string bytes("new\0file", 8);
    struct Case {
        const char* name;
        const char* existing; // null: no file there before
        int32_t status;
        WriteStage stage;
        std::string after;
    } cases[] = {
        {"a new file", nullptr, 0, WriteStage::kNone, bytes},
        {"an existing file", "old", err::kDuplicateName, WriteStage::kExisting, "old"},
    };
    for (const Case& c : cases) {
        // The target is removed first, so that each case begins with either no file or only its
        // own old file.
        std::filesystem::remove(Path("out.bin"));
        if (c.existing != nullptr)
            WriteFile(Path("out.bin"), c.existing);
        WriteOutcome outcome =
            WriteFileAtomically(folder_.string(), "out.bin", Data(bytes), bytes.size(), false);
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.stage, c.stage) << c.name;
        EXPECT_EQ(ReadFile(Path("out.bin")), c.after) << c.name;
        // The folder holds only the target, whether the write succeeded or was refused.
        EXPECT_EQ(Names(folder_.string()), std::vector<std::string>{"out.bin"})
            << c.name << ": no temporary left";
    }
}

TEST_F(FileBytesTest, ReplaceSwapsInTheNewFileWithTheOldPermissions) {
    const std::string target = Path("out.bin");
    WriteFile(target, "old bytes");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    WriteOutcome outcome = WriteFileAtomically(folder_.string(), "out.bin", Data("new"), 3, true);
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // A different inode shows that a new file was renamed into place, not the old one overwritten.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's place";
    // The new file takes on the old file's 0640 permission bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(folder_.string()), std::vector<std::string>{"out.bin"});
}

TEST_F(FileBytesTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    WriteFile(Path("out.bin"), "old");
    const std::string large(64 * 1024, 'n');
    WriteOutcome outcome;
    {
        // The limit is 1024 bytes against a 64 KiB write, so the write fails in the write stage;
        // the limit ends with the block, before the checks.
        FileSizeLimit limit(1024);
        outcome = WriteFileAtomically(folder_.string(), "out.bin", Data(large), large.size(), true);
    }
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.stage, WriteStage::kWrite);
    EXPECT_EQ(ReadFile(Path("out.bin")), "old");
    EXPECT_EQ(Names(folder_.string()), std::vector<std::string>{"out.bin"});
}

TEST_F(FileBytesTest, BadNamesAndMissingFoldersAreRefusedBeforeAnythingIsWritten) {
    // An empty name, "." and "..", and names containing a slash are refused as bad names at the
    // create stage.
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        SCOPED_TRACE(name);
        WriteOutcome outcome = WriteFileAtomically(folder_.string(), name, Data("x"), 1, true);
        EXPECT_EQ(outcome.status, err::kBadName);
        EXPECT_EQ(outcome.stage, WriteStage::kCreate);
    }
    WriteOutcome outcome = WriteFileAtomically(Path("nofolder"), "a", Data("x"), 1, false);
    // A missing folder fails at the create stage with file not found, and nothing is made.
    EXPECT_EQ(outcome.status, err::kFileNotFound);
    EXPECT_EQ(outcome.stage, WriteStage::kCreate);
    EXPECT_TRUE(Names(folder_.string()).empty());
}

TEST_F(FileBytesTest, AFolderIsNotReplacedByAFile) {
    std::filesystem::create_directory(Path("sub"));
    WriteFile(Path("sub/keep"), "kept");
    // A folder as target fails at the create stage, and its contents stay as they were.
    WriteOutcome outcome = WriteFileAtomically(folder_.string(), "sub", Data("x"), 1, true);
    EXPECT_EQ(outcome.status, err::kNotAFile); // refused before the new file is made
    EXPECT_EQ(outcome.stage, WriteStage::kCreate);
    EXPECT_EQ(ReadFile(Path("sub/keep")), "kept");
    EXPECT_EQ(Names(folder_.string()), std::vector<std::string>{"sub"});
}

} // namespace
} // namespace vell::files
