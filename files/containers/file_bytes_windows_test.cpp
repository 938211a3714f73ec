/*
 * Tests, on Windows, the whole-file read and the write that puts a new file in a target's place.
 * Each test works in its own TestFolder and checks three things: the status and stage a call
 * answers, the contents left on disk, and the folder's names afterwards. The names show that no
 * temporary file is left behind. The writes here pass a byte pointer and a count. One test passes
 * a writer callback instead and fails from inside it. The last two tests change or hold the target
 * while the write runs.
 */
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "platform/windows/test_folder.h"
#include "platform/windows/unique_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace vell::windows {
namespace {

using testing::TestFolder;

// The set of every item name in the folder. Comparing it with the expected names proves that a
// write left no temporary or stray item beside the target.
std::set<std::string> Names(const TestFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.insert(TestFolder::Utf8(entry.path().filename()));
    return names;
}

// Views a string's bytes as unsigned bytes, valid only while the string lives.
const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

DWORD Attributes(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

constexpr int32_t kAccessDenied = ERROR_ACCESS_DENIED;

TEST(WindowsFileBytes, ReadsWholeFilesAndRefusesOtherItems) {
    TestFolder folder;
    // The size 6 is given because the text holds a NUL. The NUL, CR LF and 0xff bytes, followed by
    // 70000 more, check that the read keeps every byte as it is.
    const std::string bytes = std::string("a\0b\r\n\xff", 6) + std::string(70000, 'x');
    folder.Write("a.bin", bytes);
    folder.Write("empty", "");
    std::filesystem::create_directory(folder / "sub");
    files::ByteBuffer buffer;
    ASSERT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "a.bin"), buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), bytes);
    EXPECT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "empty"), buffer), 0);
    EXPECT_EQ(buffer.Size(), 0u);
    // A missing file fails at the attribute lookup before any open, so the system error is mapped
    // directly.
    EXPECT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "missing"), buffer), err::kFileNotFound);
    // A folder is refused from its attributes and is never opened.
    EXPECT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "sub"), buffer), err::kNotAFile);
    // A limit of 10 bytes is below the file's size, so the read stops before allocating. The test
    // expects err::kMemoryFull when only the size is given.
    EXPECT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "a.bin"), buffer, {10}), err::kMemoryFull);
    // A file another opener holds without sharing is a permissions error, as the C library's opens answer.
    UniqueHandle held(CreateFileW((folder / "a.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    // The reader asks to share reading and writing, but this handle shares nothing, so its open
    // fails with a sharing violation, which is answered as a permissions error.
    EXPECT_EQ(files::ReadFileToBuffer(TestFolder::Utf8(folder / "a.bin"), buffer), err::kPermissionError);
}

TEST(WindowsFileBytes, WritesNewFilesAndReplacesOnlyWhenAsked) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    EXPECT_EQ(files::WriteFileAtomically(path, "new.bin", Bytes("new"), 3, false).status, 0);
    folder.Write("old.bin", "old contents");
    // With replace false, an existing target is refused at the kExisting stage before any
    // temporary file is created.
    files::WriteOutcome refused = files::WriteFileAtomically(path, "old.bin", Bytes("new"), 3, false);
    EXPECT_EQ(refused.status, err::kDuplicateName);
    EXPECT_EQ(refused.stage, files::WriteStage::kExisting);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "old contents");
    EXPECT_EQ(files::WriteFileAtomically(path, "old.bin", Bytes("new"), 3, true).status, 0);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "new");
    EXPECT_EQ(TestFolder::Read(folder / "new.bin"), "new");
    // Neither write leaves its temporary file beside the targets.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"new.bin", "old.bin"}));
}

TEST(WindowsFileBytes, FailedWritesKeepTheTargetAndLeaveNothing) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    folder.Write("old.bin", "old contents");
    // Writes 7 bytes and then fails, so the write stops before the flush and the commit. The
    // partial temporary must not reach the target.
    const auto failing = [](files::FileWriter& file) {
        EXPECT_EQ(file.Write(Bytes("partial"), 7), 0);
        return Status(err::kDiskFull);
    };
    files::WriteOutcome failed = files::WriteFileAtomically(path, "old.bin", failing, true);
    EXPECT_EQ(failed.status, err::kDiskFull);
    EXPECT_EQ(failed.stage, files::WriteStage::kWrite);
    EXPECT_EQ(TestFolder::Read(folder / "old.bin"), "old contents");

    struct Case {
        std::string folder;
        std::string name;
        Status status;
    };
    // A backslash, "..", and a colon (which names a stream) are not single item names, so they are
    // refused as kBadName. A missing folder is answered with its path status, kFileNotFound. All
    // of these fail at kCreate.
    for (const Case& c :
         {Case{path, "a\\b", err::kBadName}, Case{path, "..", err::kBadName},
          Case{path, "x:y", err::kBadName}, Case{path + "\\nofolder", "a", err::kFileNotFound}}) {
        files::WriteOutcome outcome = files::WriteFileAtomically(c.folder, c.name, Bytes("x"), 1, true);
        EXPECT_EQ(outcome.status, c.status) << c.folder << " " << c.name;
        EXPECT_EQ(outcome.stage, files::WriteStage::kCreate) << c.folder << " " << c.name;
    }
    // None of the refused writes created anything.
    EXPECT_EQ(Names(folder), std::set<std::string>{"old.bin"});
}

TEST(WindowsFileBytes, ReplacedFilesKeepTheirAttributesAndNewFilesGetNone) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    const std::filesystem::path hidden = folder.Write("hidden.bin", "old");
    constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The temporary starts with the kept hidden and system marks of the file it replaces, so they
    // must still be set after the replace.
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), kMarks));
    EXPECT_EQ(files::WriteFileAtomically(path, "hidden.bin", Bytes("new contents"), 12, true).status, 0);
    EXPECT_EQ(TestFolder::Read(hidden), "new contents");
    EXPECT_EQ(Attributes(hidden) & kMarks, kMarks);

    EXPECT_EQ(files::WriteFileAtomically(path, "plain.bin", Bytes("new"), 3, true).status, 0);
    // A new file starts with no kept attributes.
    EXPECT_EQ(Attributes(folder / "plain.bin") & kMarks, 0u);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"hidden.bin", "plain.bin"}));
}

TEST(WindowsFileBytes, ReplacedFilesKeepTheirCreationTime) {
    TestFolder folder;
    const std::filesystem::path file = folder.Write("dated.bin", "old");
    const auto creationTime = [&file] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
        return uint64_t{data.ftCreationTime.dwHighDateTime} << 32 | data.ftCreationTime.dwLowDateTime;
    };
    // A fixed moment, different from the file's real creation time, so a kept creation time can be
    // told apart from a new one.
    const SYSTEMTIME moment{2001, 2, 6, 3, 4, 5, 6, 0};
    FILETIME created{};
    ASSERT_TRUE(SystemTimeToFileTime(&moment, &created));
    {
        windows::UniqueHandle handle(
            CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(handle.get(), INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(handle.get(), &created, nullptr, nullptr));
    }
    const uint64_t expected = uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
    // Some file systems ignore or round a creation time that is set. Without an exact match, the
    // check below would prove nothing.
    if (creationTime() != expected)
        GTEST_SKIP() << "the file system does not keep a creation time that is set";
    EXPECT_EQ(files::WriteFileAtomically(TestFolder::Utf8(folder.Path()), "dated.bin", Bytes("new"), 3, true)
                  .status,
              0);
    EXPECT_EQ(TestFolder::Read(file), "new");
    // ReplaceFile hands on the replaced file's creation time, whereas a plain rename would show
    // the temporary's.
    EXPECT_EQ(creationTime(), expected);
}

// A read-only file or a folder is refused with access denied at kReplace, before anything is
// written. The read-only mark, the old contents and the folder's contents all stay.
TEST(WindowsFileBytes, ReadOnlyFilesAndFoldersAreNotReplaced) {
    TestFolder folder;
    const std::string path = TestFolder::Utf8(folder.Path());
    const std::filesystem::path locked = folder.Write("locked.bin", "old");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directory(folder / "sub");
    folder.Write("sub/keep", "kept");
    for (const char* name : {"locked.bin", "sub"}) {
        files::WriteOutcome outcome = files::WriteFileAtomically(path, name, Bytes("new"), 3, true);
        EXPECT_EQ(outcome.status, kAccessDenied) << name;
        EXPECT_EQ(outcome.stage, files::WriteStage::kReplace) << name;
    }
    EXPECT_EQ(TestFolder::Read(locked), "old");
    EXPECT_NE(Attributes(locked) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(TestFolder::Read(folder / "sub" / "keep"), "kept");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"locked.bin", "sub"}));
}

// The target is changed by another program while the new file is written: the write looks at it again
// before it puts the new file in place.
TEST(WindowsFileBytes, TheTargetMayChangeWhileTheFileIsWritten) {
    // Each case makes one change to the target from inside the writer callback, after the first
    // check and before the commit. For a removed target the replace still succeeds. A target
    // created without replace is refused by the rename as a duplicate name, and the other
    // program's contents are kept. A target made read-only is refused when checked again at
    // kReplace.
    struct Case {
        const char* change;
        bool existing;
        bool replace;
        Status status;
        files::WriteStage stage;
        std::string contents;
    };
    for (const Case& c :
         {Case{"removed", true, true, 0, files::WriteStage::kNone, "new"},
          Case{"created", false, false, err::kDuplicateName, files::WriteStage::kExisting, "other"},
          Case{"created", false, true, 0, files::WriteStage::kNone, "new"},
          Case{"made read-only", true, true, kAccessDenied, files::WriteStage::kReplace, "old"}}) {
        TestFolder folder;
        const std::filesystem::path target = folder / "target.bin";
        if (c.existing)
            folder.Write("target.bin", "old");
        const std::string change = c.change;
        const auto writeContents = [&](files::FileWriter& file) {
            if (change == "removed")
                std::filesystem::remove(target);
            else if (change == "created")
                folder.Write("target.bin", "other");
            else
                SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
            return file.Write(Bytes("new"), 3);
        };
        files::WriteOutcome outcome = files::WriteFileAtomically(TestFolder::Utf8(folder.Path()),
                                                                 "target.bin", writeContents, c.replace);
        const std::string what = change + (c.replace ? ", replace" : "");
        EXPECT_EQ(outcome.status, c.status) << what;
        EXPECT_EQ(outcome.stage, c.stage) << what;
        EXPECT_EQ(TestFolder::Read(target), c.contents) << what;
        // Whatever the outcome, only the target remains, so the temporary is gone on success and
        // on failure alike.
        EXPECT_EQ(Names(folder), std::set<std::string>{"target.bin"}) << what;
    }
}

TEST(WindowsFileBytes, ATargetInUseIsKept) {
    TestFolder folder;
    const std::filesystem::path target = folder.Write("busy.bin", "old");
    // Open without sharing deletion: neither a rename nor a replace may take its name.
    windows::UniqueHandle handle(
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(handle.get(), INVALID_HANDLE_VALUE);
    files::WriteOutcome outcome =
        files::WriteFileAtomically(TestFolder::Utf8(folder.Path()), "busy.bin", Bytes("new"), 3, true);
    // The handle is released before the target is read and the folder is listed.
    handle.reset();
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.stage, files::WriteStage::kReplace);
    EXPECT_EQ(TestFolder::Read(target), "old");
    // Only the write's own temporary is looked for: Wine's ReplaceFile leaves behind the empty file it
    // meant to move the target to.
    for (const std::string& name : Names(folder))
        EXPECT_FALSE(name.starts_with(".vellarion-")) << name;
}

} // namespace
} // namespace vell::windows
