/*
 * Checks on a real temporary folder that ReadFileToBuffer reads whole files and refuses other
 * items. It also checks that WriteFileAtomically creates a target, refuses or replaces an existing
 * one, and after a refusal or failure leaves the old contents and no extra file.
 */
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "windows/test_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vell::windows {
namespace {

using testing::TestFolder;

// Collects the names directly inside the folder, so a test can prove that no temporary file was
// left next to the target.
std::set<std::string> Names(const TestFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.insert(TestFolder::Utf8(entry.path().filename()));
    return names;
}

// Views the characters of text as bytes for the write calls; the pointer is good only while text
// lives.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(WindowsFileBytes, ReadsWholeFilesAndRefusesOtherItems) {
    TestFolder folder;
    // A nul, a carriage return with line feed and a 0xFF byte, then 70000 more bytes, so the
    // content is binary and 70006 bytes long.
    const std::string bytes = std::string("a\0b\r\n\xff", 6) + std::string(70000, 'x');
    folder.Write("a.bin", bytes);
    folder.Write("empty", "");
    std::filesystem::create_directory(folder / "sub");
    ByteBuffer buffer;
    ASSERT_EQ(ReadFileToBuffer(TestFolder::Utf8(folder / "a.bin"), buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), bytes);
    EXPECT_EQ(ReadFileToBuffer(TestFolder::Utf8(folder / "empty"), buffer), 0);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(ReadFileToBuffer(TestFolder::Utf8(folder / "missing"), buffer), err::kFileNotFound);
    EXPECT_EQ(ReadFileToBuffer(TestFolder::Utf8(folder / "sub"), buffer), err::kNotAFile);
    // The third argument is a limit of 10, far below the file's 70006 bytes, so the read fails
    // with kMemoryFull.
    EXPECT_EQ(ReadFileToBuffer(TestFolder::Utf8(folder / "a.bin"), buffer, 10), err::kMemoryFull);
}

TEST(WindowsFileBytes, WritesNewFilesAndReplacesOnlyWhenAsked) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    EXPECT_EQ(WriteFileAtomically(path, "new.bin", Bytes("new"), 3, false).status, 0);
    folder.Write("old.bin", "old contents");
    // When replacing is not allowed, an existing target is refused at the kExisting stage and
    // keeps its contents.
    WriteOutcome refused = WriteFileAtomically(path, "old.bin", Bytes("new"), 3, false);
    EXPECT_EQ(refused.status, err::kDuplicateName);
    EXPECT_EQ(refused.stage, WriteStage::kExisting);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "old contents");
    EXPECT_EQ(WriteFileAtomically(path, "old.bin", Bytes("new"), 3, true).status, 0);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "new");
    EXPECT_EQ(TestFolder::Read(folder / "new.bin"), "new");
    // Only the two targets remain, so neither write left a temporary file behind.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"new.bin", "old.bin"}));
}

TEST(WindowsFileBytes, FailedWritesKeepTheTargetAndLeaveNothing) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    folder.Write("old.bin", "old contents");
    // Writes part of the data and then reports a full disk, to show that partial content never
    // reaches the target.
    const auto failing = [](FileWriter& file) {
        EXPECT_EQ(file.Write(Bytes("partial"), 7), 0);
        return Status(err::kDiskFull);
    };
    WriteOutcome failed = WriteFileAtomically(path, "old.bin", failing, true);
    EXPECT_EQ(failed.status, err::kDiskFull);
    EXPECT_EQ(failed.stage, WriteStage::kWrite);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "old contents");

    struct Case {
        std::string folder;
        std::string name;
        Status status;
    };
    // A separator, a parent reference or a colon in the name is refused, as is a missing folder,
    // each at the kCreate stage before anything is made.
    for (const Case& c :
         {Case{path, "a\\b", err::kBadName}, Case{path, "..", err::kBadName},
          Case{path, "x:y", err::kBadName}, Case{path + "\\nofolder", "a", err::kFileNotFound}}) {
        WriteOutcome outcome = WriteFileAtomically(c.folder, c.name, Bytes("x"), 1, true);
        EXPECT_EQ(outcome.status, c.status) << c.folder << " " << c.name;
        EXPECT_EQ(outcome.stage, WriteStage::kCreate) << c.folder << " " << c.name;
    }
    EXPECT_EQ(Names(folder), std::set<std::string>{"old.bin"});
}

} // namespace
} // namespace vell::windows
