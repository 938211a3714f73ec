/*
 * Tests the process's open-file table and the file-reference calls against a real temporary
 * folder. Each fixture test makes a fresh table in SetUp and destroys it in TearDown, so numbers
 * start at 100 in every test. The table tests build their own FileRefTable objects instead, and
 * fill them with the process's pseudo handle so that nothing real is opened. The remaining tests
 * check the statuses listed in file_refs.h: they write, read back and delete files through
 * TestFolder and compare the bytes left behind.
 */
#include "platform/windows/file_refs.h"

#include "base/error_codes.h"
#include "platform/windows/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace vell::windows {
namespace {

using testing::TestFolder;
namespace fs = std::filesystem;

// The text up to the first NUL, so the zero fill behind it is not part of the comparison.
std::wstring PathOf(const WinFileRef& ref) {
    return ref.path;
}

// True when every unit from the first NUL to the end of the 300-unit array is zero; an array with
// no NUL passes, since the range is then empty.
bool ZeroFilledBehindText(const WinFileRef& ref) {
    const wchar_t* end = std::find(ref.path, ref.path + kFileRefUnits, L'\0');
    return std::all_of(end, ref.path + kFileRefUnits, [](wchar_t unit) { return unit == L'\0'; });
}

// A handle for the table that is nothing to close: the process's own pseudo handle.
UniqueHandle NothingToClose() {
    // The pseudo handle lets Add take ownership of a UniqueHandle without a real file being opened
    // for each of tens of thousands of entries.
    return UniqueHandle(GetCurrentProcess());
}

// Calls NextNumber without adding anything, so the sequence shows that asking for a number moves
// the counter on by itself.
std::vector<int16_t> Numbers(FileRefTable& table, int count) {
    std::vector<int16_t> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back(*table.NextNumber());
    return numbers;
}

TEST(FileRefTable, NumbersCountFrom100AndWrapPastMinusOne) {
    FileRefTable fresh;
    EXPECT_EQ(Numbers(fresh, 3), (std::vector<int16_t>{100, 101, 102}));
    FileRefTable high(32766);
    // Shows the wrap: 32767 is followed by -32768 rather than by an overflow.
    EXPECT_EQ(Numbers(high, 3), (std::vector<int16_t>{32766, 32767, -32768}));
    FileRefTable low(-3);
    // -3, -2, then the turn that would reach -1 skips it, and a turn that lands on 0 is taken,
    // giving 0 and 1.
    EXPECT_EQ(Numbers(low, 4), (std::vector<int16_t>{-3, -2, 0, 1}));
    FileRefTable zero(0);
    // A table started at 0 hands out 1 first, because a turn that comes to 0 moves on by one.
    EXPECT_EQ(Numbers(zero, 2), (std::vector<int16_t>{1, 2}));
}

TEST(FileRefTable, ANumberInUseIsNeverHandedOutAgainAndAFullTableRefusesMore) {
    FileRefTable table;
    std::set<int16_t> numbers;
    // 65535 is every 16-bit value except -1, so after the loop the table is full and the next Add
    // must fail.
    for (int i = 0; i < 65535; ++i)
        numbers.insert(*table.Add(NothingToClose()));
    EXPECT_EQ(numbers.size(), 65535u) << "every number once";
    EXPECT_FALSE(numbers.contains(-1));
    EXPECT_TRUE(numbers.contains(0)) << "0 follows -2";
    EXPECT_EQ(table.Add(NothingToClose()).code(), err::kTooManyFilesOpen);

    // Freeing one number and adding again shows the search walks past the numbers still in use to
    // reach the single free one.
    ASSERT_TRUE(table.Close(500));
    EXPECT_FALSE(table.Close(500));
    EXPECT_EQ(*table.Add(NothingToClose()), 500) << "the one free number, found past the numbers in use";
}

class FileRefs : public ::testing::Test {
protected:
    void SetUp() override { FileRefTableCreate(); }
    void TearDown() override { FileRefTableDestroy(); }

    // Paths reach the calls as UTF-8, the form PathToFSRef takes.
    std::string U(const fs::path& path) const { return TestFolder::Utf8(path); }

    WinFileRef FolderRef() const {
        WinFileRef ref;
        EXPECT_EQ(PathToFSRef(U(folder_.Path()).c_str(), &ref), 0);
        return ref;
    }

    // The reference of a new file of these bytes in the folder.
    WinFileRef NewFileRef(const std::string& name, const std::string& bytes) {
        folder_.Write(name, bytes);
        WinFileRef ref;
        // The file is written first so that PathToFSRef, which needs an existing item, succeeds.
        EXPECT_EQ(PathToFSRef(U(folder_ / name).c_str(), &ref), 0);
        return ref;
    }

    TestFolder folder_;
};

TEST_F(FileRefs, PathToFSRefNamesExistingItemsAndEndsFoldersInASeparator) {
    const fs::path file = folder_.Write("a.txt", "alpha");
    WinFileRef ref;
    bool isFolder = true;
    ASSERT_EQ(PathToFSRef(U(file).c_str(), &ref, &isFolder), 0);
    EXPECT_EQ(PathOf(ref), file.wstring());
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(ZeroFilledBehindText(ref));

    ASSERT_EQ(PathToFSRef(U(folder_.Path()).c_str(), &ref, &isFolder), 0);
    // A folder's reference gains a trailing separator; the next call shows an input that already
    // has one is not given a second.
    EXPECT_EQ(PathOf(ref), folder_.Path().wstring() + L"\\");
    EXPECT_TRUE(isFolder);
    ASSERT_EQ(PathToFSRef((U(folder_.Path()) + "\\").c_str(), &ref, nullptr), 0);
    EXPECT_EQ(PathOf(ref), folder_.Path().wstring() + L"\\") << "no second separator";
}

TEST_F(FileRefs, PathToFSRefRefusals) {
    const std::string base = U(folder_.Path()) + "\\";
    // base plus padding makes exactly 300 characters, the first length refused; longestTried stops
    // one short, so it gets past the length check and fails only in the file system.
    const std::string longPath = base + std::string(300 - base.size(), 'x');
    const std::string longestTried = base + std::string(299 - base.size(), 'x');
    struct Case {
        std::optional<std::string> path;
        int32_t status;
    } cases[] = {
        {std::nullopt, err::kParamError},
        {"", err::kParamError},
        {"C:\\bad\xFF", err::kFileNotFound},
        {longPath, err::kPathTooLong},
        {longestTried, ERROR_FILE_NOT_FOUND}, // 299 characters are tried
        {base + "missing.txt", ERROR_FILE_NOT_FOUND},
        {base + "missing\\x.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        WinFileRef ref;
        // Filling with '?' and presetting isFolder to true proves the call zero-fills the
        // reference and clears the flag even when it refuses the path.
        std::fill(std::begin(ref.path), std::end(ref.path), L'?');
        bool isFolder = true;
        // Long paths are cut to 40 characters so that failure messages stay readable.
        const std::string shown = c.path ? c.path->substr(0, 40) : "null";
        EXPECT_EQ(PathToFSRef(c.path ? c.path->c_str() : nullptr, &ref, &isFolder).code(), c.status) << shown;
        EXPECT_FALSE(isFolder) << shown;
        EXPECT_TRUE(std::all_of(std::begin(ref.path), std::end(ref.path), [](wchar_t u) { return u == 0; }))
            << shown;
    }
    bool isFolder = true;
    // A null reference is refused before the path is looked at.
    EXPECT_EQ(PathToFSRef(U(folder_.Path()).c_str(), nullptr, &isFolder).code(), err::kParamError);
}

TEST_F(FileRefs, CreateNewFileMakesAnEmptyFileAndNeverOverwritesOne) {
    const WinFileRef folder = FolderRef();
    WinFileRef file;
    ASSERT_EQ(CreateNewFile(folder, L"new.bin", &file), 0);
    EXPECT_EQ(PathOf(file), (folder_ / "new.bin").wstring());
    EXPECT_EQ(fs::file_size(folder_ / "new.bin"), 0u);

    folder_.Write("old.bin", "kept");
    WinFileRef existing;
    // The existing file keeps its bytes, and its reference is still filled in next to the -48
    // status.
    EXPECT_EQ(CreateNewFile(folder, L"old.bin", &existing).code(), err::kDuplicateName);
    EXPECT_EQ(PathOf(existing), (folder_ / "old.bin").wstring()) << "the reference is still handed out";
    EXPECT_EQ(TestFolder::Read(folder_ / "old.bin"), "kept");
}

TEST_F(FileRefs, CreateNewFileRefusesNamesOutsideTheFolderAndPathsTooLong) {
    const WinFileRef folder = FolderRef();
    WinFileRef file;
    for (const wchar_t* name : {L"..\\escaped.bin", L"sub\\x.bin", L"..", L"", L"a.bin:stream"})
        EXPECT_EQ(CreateNewFile(folder, name, &file).code(), err::kBadName) << static_cast<int>(wcslen(name));
    // The folder's length plus this name is exactly 300 units, leaving no room for the terminating
    // NUL.
    const std::wstring longName(kFileRefUnits - wcslen(folder.path), L'x');
    EXPECT_EQ(CreateNewFile(folder, longName, &file).code(), err::kPathTooLong);
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
}

TEST_F(FileRefs, WritesAtThePositionOrAtAnOffsetThatLeavesThePosition) {
    const WinFileRef file = NewFileRef("w.bin", "");
    int16_t number = 0;
    ASSERT_EQ(OpenFileRef(file, 3, &number), 0);
    EXPECT_EQ(number, 100);

    uint32_t written = 0;
    // Trace: "hello" at position 0 leaves the position at 5; "XY" at offset 1 gives "hXYlo" and
    // leaves 5; "!" then lands at 5 and "?" at 6; the refused and failed writes change nothing, so
    // "." lands at 7, giving "hXYlo!?.".
    ASSERT_EQ(WriteFileRef(number, 0, 0, 5, "hello", &written), 0);
    EXPECT_EQ(written, 5u);
    ASSERT_EQ(WriteFileRef(number, 1, 1, 2, "XY", &written), 0) << "mode 1: at the offset";
    EXPECT_EQ(written, 2u);
    ASSERT_EQ(WriteFileRef(number, 0, 0, 1, "!"), 0) << "mode 0: where the last mode-0 write ended";
    ASSERT_EQ(WriteFileRef(number, 4 | 3, 0, 1, "?"), 0) << "mode 3 (high bits ignored): at the position";
    EXPECT_EQ(WriteFileRef(number, 2, 0, 1, "-").code(), err::kParamError) << "from the end: refused";
    EXPECT_EQ(WriteFileRef(number, 1, -1, 1, "-").code(), ERROR_NEGATIVE_SEEK);
    ASSERT_EQ(WriteFileRef(number, 0, 0, 1, "."), 0) << "a failed move leaves the position";
    ASSERT_EQ(CloseFileRef(number), 0);
    EXPECT_EQ(TestFolder::Read(folder_ / "w.bin"), "hXYlo!?.");
}

TEST_F(FileRefs, PermissionsChooseAccessAndSharing) {
    const WinFileRef file = NewFileRef("p.bin", "data");
    int16_t reader = 0, first = 0, second = 0, writer = 0;

    ASSERT_EQ(OpenFileRef(file, 1, &reader), 0);
    EXPECT_EQ(WriteFileRef(reader, 0, 0, 1, "x").code(), ERROR_ACCESS_DENIED) << "permission 1 reads only";
    // The write open fails because the reader holds the file without sharing.
    EXPECT_EQ(OpenFileRef(file, 2, &writer).code(), ERROR_SHARING_VIOLATION) << "permission 1 shares nothing";
    ASSERT_EQ(CloseFileRef(reader), 0);

    ASSERT_EQ(OpenFileRef(file, 4, &first), 0);
    ASSERT_EQ(OpenFileRef(file, 4, &second), 0) << "permission 4 shares reading and writing";
    EXPECT_NE(first, second);
    // Two open handles that share reading and writing still block an opener that shares nothing.
    EXPECT_EQ(OpenFileRef(file, 32, &writer).code(), ERROR_SHARING_VIOLATION);
    ASSERT_EQ(CloseFileRef(first), 0);
    ASSERT_EQ(CloseFileRef(second), 0);

    ASSERT_EQ(OpenFileRef(file, 32, &writer), 0);
    ASSERT_EQ(WriteFileRef(writer, 0, 0, 2, "DA"), 0) << "permission 32 writes";
    ASSERT_EQ(CloseFileRef(writer), 0);
    EXPECT_EQ(TestFolder::Read(folder_ / "p.bin"), "DAta");
}

TEST_F(FileRefs, UnknownNumbersAndMissingFiles) {
    // No file is open in a fresh table, so number 100 is unknown; a write reports the system's
    // invalid-handle error, while a close reports -50.
    EXPECT_EQ(WriteFileRef(100, 0, 0, 1, "x").code(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseFileRef(100).code(), err::kParamError);
    WinFileRef missing{};
    const std::wstring path = (folder_ / "missing.bin").wstring();
    std::copy(path.begin(), path.end(), missing.path);
    int16_t number = 0;
    EXPECT_EQ(OpenFileRef(missing, 3, &number).code(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFileObject(missing).code(), ERROR_FILE_NOT_FOUND);

    const WinFileRef file = NewFileRef("once.bin", "x");
    ASSERT_EQ(OpenFileRef(file, 2, &number), 0);
    ASSERT_EQ(CloseFileRef(number), 0);
    EXPECT_EQ(CloseFileRef(number).code(), err::kParamError) << "closed once only";
    EXPECT_EQ(WriteFileRef(number, 0, 0, 1, "x").code(), ERROR_INVALID_HANDLE);
}

TEST_F(FileRefs, DestroyingTheTableClosesItsFiles) {
    const WinFileRef file = NewFileRef("held.bin", "x");
    int16_t number = 0;
    ASSERT_EQ(OpenFileRef(file, 2, &number), 0);
    // The open file holds the file without sharing, so it cannot be deleted until the table is
    // destroyed.
    EXPECT_EQ(DeleteFileObject(file).code(), ERROR_SHARING_VIOLATION) << "open without sharing";

    FileRefTableDestroy();
    EXPECT_EQ(OpenFileRef(file, 2, &number).code(), err::kParamError) << "no table";
    EXPECT_EQ(FileRefTableNextNumber().code(), err::kParamError);
    ASSERT_EQ(DeleteFileObject(file), 0) << "closed with the table";
    EXPECT_FALSE(fs::exists(folder_ / "held.bin"));

    // Recreated here so that TearDown has a table to destroy.
    FileRefTableCreate();
    EXPECT_EQ(*FileRefTableNextNumber(), 100) << "a new table counts from 100 again";
    EXPECT_EQ(*FileRefTableAdd(NothingToClose()), 101);
}

} // namespace
} // namespace vell::windows
