#include "base/new_file_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace vell {
namespace {

namespace fs = std::filesystem;

// A fresh folder of a non-ASCII name under the temporary folder, removed with what it holds.
class Folder {
public:
    Folder() {
        path_ = fs::temp_directory_path() /
                (L"Vell new file \u00fc \u2713 " + std::to_wstring(std::random_device()()));
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the folder other than the target's.
std::vector<std::wstring> Others(const fs::path& folder, const fs::path& target) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != target.filename())
            names.push_back(entry.path().filename().wstring());
    }
    return names;
}

// ReplaceFile's failures as the system leaves them: what is done to the replaced file, then the error.
SystemError FailsUnchanged(const wchar_t*, const wchar_t*) {
    return ERROR_UNABLE_TO_REMOVE_REPLACED;
}
SystemError RemovesTargetThenFails(const wchar_t* replaced, const wchar_t*) {
    DeleteFileW(replaced);
    return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}
SystemError MovesTargetAsideThenFails(const wchar_t* replaced, const wchar_t*) {
    MoveFileW(replaced, (std::wstring(replaced) + L".aside").c_str());
    return ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}
// The target removed, and its name taken by a folder before the new file can take it.
SystemError RemovesTargetAndBlocksTheName(const wchar_t* replaced, const wchar_t*) {
    DeleteFileW(replaced);
    CreateDirectoryW(replaced, nullptr);
    return ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}
SystemError TargetVanished(const wchar_t* replaced, const wchar_t*) {
    DeleteFileW(replaced);
    return ERROR_FILE_NOT_FOUND;
}
SystemError SharingViolation(const wchar_t*, const wchar_t*) {
    return ERROR_SHARING_VIOLATION;
}

// Every way ReplaceFile ends: the data is at the target, or the target is as it was and nothing is left
// beside it, or (the target gone and its name blocked) the new file stays as the only copy.
TEST(NewFileWindows, KeepsTheDataWhateverReplaceFileAnswers) {
    enum class Expect { kNewData, kOldData, kKeptAsOnlyCopy };
    struct Case {
        const char* name;
        ReplaceFileFunction replace;
        SystemError error;
        Expect expect;
        bool leavesAside; // the replaced file under another name (1177)
    };
    const Case cases[] = {
        {"the system's", SystemReplaceFile, ERROR_SUCCESS, Expect::kNewData, false},
        {"1175 nothing changed", FailsUnchanged, ERROR_UNABLE_TO_REMOVE_REPLACED, Expect::kOldData, false},
        {"sharing violation", SharingViolation, ERROR_SHARING_VIOLATION, Expect::kOldData, false},
        {"1176 target removed", RemovesTargetThenFails, ERROR_SUCCESS, Expect::kNewData, false},
        {"1177 target aside", MovesTargetAsideThenFails, ERROR_SUCCESS, Expect::kNewData, true},
        {"1176 name blocked", RemovesTargetAndBlocksTheName, ERROR_UNABLE_TO_MOVE_REPLACEMENT,
         Expect::kKeptAsOnlyCopy, false},
        {"target vanished", TargetVanished, ERROR_SUCCESS, Expect::kNewData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path target = folder.Path() / L"Müsik ✓.wav";
        Write(target, "old");
        NewFile file;
        ASSERT_EQ(file.Open(target.wstring()), 0u);
        ASSERT_EQ(_write(file.Descriptor(), "new data", 8), 8);
        EXPECT_EQ(file.Commit(true, true, c.replace), c.error);
        switch (c.expect) {
        case Expect::kNewData:
            EXPECT_EQ(Read(target), "new data");
            EXPECT_EQ(Others(folder.Path(), target).size(), c.leavesAside ? 1u : 0u);
            break;
        case Expect::kOldData:
            EXPECT_EQ(Read(target), "old");
            EXPECT_TRUE(Others(folder.Path(), target).empty());
            break;
        case Expect::kKeptAsOnlyCopy:
            EXPECT_TRUE(file.KeptAsOnlyCopy());
            EXPECT_EQ(Read(file.TemporaryPath()), "new data");
            break;
        }
    }
}

// A new name is taken by a rename; a taken one only when replacing; a read-only file or a folder is never
// replaced; a dropped file leaves nothing.
TEST(NewFileWindows, TakesFreeNamesAndRefusesWhatItMayNotReplace) {
    Folder folder;
    const fs::path target = folder.Path() / L"neu ✓.txt";
    {
        NewFile file;
        ASSERT_EQ(file.Open(target.wstring()), 0u);
        ASSERT_EQ(_write(file.Descriptor(), "one", 3), 3);
        EXPECT_EQ(file.Commit(false, false), 0u);
        EXPECT_EQ(Read(target), "one");
    }
    {
        NewFile file;
        ASSERT_EQ(file.Open(target.wstring()), 0u);
        EXPECT_EQ(file.Commit(false, false), static_cast<SystemError>(ERROR_FILE_EXISTS));
        EXPECT_EQ(Read(target), "one");
    }
    {
        NewFile dropped;
        ASSERT_EQ(dropped.Open(target.wstring()), 0u);
    }
    EXPECT_TRUE(Others(folder.Path(), target).empty());

    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    const fs::path subfolder = folder.Path() / L"Ordner";
    fs::create_directory(subfolder);
    for (const fs::path& unreplaceable : {target, subfolder}) {
        NewFile file;
        ASSERT_EQ(file.Open(unreplaceable.wstring()), 0u);
        EXPECT_EQ(file.Commit(true, false), static_cast<SystemError>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(Read(target), "one");
    EXPECT_TRUE(fs::is_directory(subfolder));
    EXPECT_EQ(Others(folder.Path(), target).size(), 1u); // the subfolder alone
}

} // namespace
} // namespace vell
