/*
 * Checks ResolveFolderCodePath against the running system. Fixed letters are compared with folders
 * built from environment variables. F and the two recycle-bin letters are checked, and so are
 * unknown letters and their message. U and V run through AnsweredTest, whose answer file stands in
 * for the dialogs, to show how answers are consumed, the order of the checks, and the name-length
 * limit.
 */
#include "platform/windows/folder_codes.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "platform/windows/test_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vell::windows {
namespace {

using testing::TestFolder;

// Paths from the shell and from the environment may differ only in case (system32 against
// System32), so both sides are lowered.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Env(const char* name) {
    return GetEnv(name).value_or("");
}

// The folders as the system's environment names them, against which the known folders are checked.
TEST(FolderCodes, LettersNameTheSystemsFolders) {
    const std::string profile = Env("USERPROFILE");
    const std::string windowsFolder = Env("SystemRoot");
    // Every expected folder below is built from these two, so an empty one would make the
    // comparisons meaningless.
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(windowsFolder.empty());
    struct Case {
        const char* code;
        std::string folder;
    } cases[] = {
        {".A", Env("ProgramFiles") + "\\"}, {".D", profile + "\\Desktop\\"},
        {".O", profile + "\\Documents\\"},  {".d", profile + "\\Documents\\"},
        {".P", Env("APPDATA") + "\\"},      {".S", windowsFolder + "\\system32\\"},
        {".W", windowsFolder + "\\"},       {".@", profile + "\\Downloads\\"},
        {".m", profile + "\\Music\\"},      {".p", profile + "\\Pictures\\"},
        {".v", profile + "\\Videos\\"},     {".R", Env("SystemDrive") + "\\"},
        {".T", Env("TEMP") + "\\"},         {".D:a title is no part of it", profile + "\\Desktop\\"},
        {".Dx", profile + "\\Desktop\\"},
    };
    for (const Case& c : cases) {
        Result<FolderCodeTarget> target = ResolveFolderCodePath(c.code, std::nullopt);
        ASSERT_TRUE(target) << c.code << ": " << target.status();
        EXPECT_EQ(Lower(target->folder), Lower(c.folder)) << c.code;
        EXPECT_FALSE(target->chosenName) << c.code;
    }
}

TEST(FolderCodes, TheProgramsFolderAndTheRecycleBin) {
    Result<FolderCodeTarget> program = ResolveFolderCodePath(".F", std::nullopt);
    ASSERT_TRUE(program) << program.status();
    // The test program's own name proves that F is the running program's folder.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(program->folder + "winplatform_tests.exe")))
        << program->folder;

    // The recycle bin's known folder has no path: its status, not a folder and not the unknown code; the
    // recycle bin is then the current user's folder in C:\$Recycle.Bin.
    Result<FolderCodeTarget> known = ResolveFolderCodePath(".t", std::nullopt);
    EXPECT_FALSE(known);
    // A failure, but from the system; the unknown-code status would mean 't' had not reached the
    // known-folder table.
    EXPECT_NE(known.code(), err::kUnusableParameter);
    Result<FolderCodeTarget> bin = ResolveFolderCodePath(".X", std::nullopt);
    ASSERT_TRUE(bin) << bin.status();
    // rfind with start 0 matches only at the front, so this checks the prefix and the start of the
    // SID.
    EXPECT_EQ(bin->folder.rfind("C:\\$Recycle.Bin\\S-1-", 0), 0u) << bin->folder;
    EXPECT_EQ(bin->folder.back(), '\\');
}

TEST(FolderCodes, AnyOtherLetterIsAnUnrecognizedCode) {
    // Lower-case w and z are not in the table, "." has no letter, and a title does not rescue an
    // unknown letter.
    for (const char* code : {".Z", ".?", ".w", ".z", ".", ".B:title"}) {
        Result<FolderCodeTarget> target = ResolveFolderCodePath(code, std::nullopt);
        EXPECT_EQ(target.code(), err::kUnusableParameter) << code;
        EXPECT_EQ(target.status().message(),
                  "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, W, X, @, d, m, p, or v")
            << code;
    }
}

class AnsweredFolderCodes : public testing::AnsweredTest {};

TEST_F(AnsweredFolderCodes, VGivesTheChosenFilesFolderAndNameAndUTheChosenFolder) {
    // One answer of each kind, consumed in order by the V and U calls below.
    Answer("choose-file = C:\\Data\\pic.jpg\nchoose-folder = C:\\Data\n");
    Result<FolderCodeTarget> file = ResolveFolderCodePath(".V:Pick a picture", std::nullopt);
    ASSERT_TRUE(file) << file.status();
    EXPECT_EQ(file->folder, "C:\\Data\\");
    EXPECT_EQ(file->chosenName, "pic.jpg");

    Result<FolderCodeTarget> folder = ResolveFolderCodePath(".U", std::nullopt);
    ASSERT_TRUE(folder) << folder.status();
    EXPECT_EQ(folder->folder, "C:\\Data\\");
    EXPECT_FALSE(folder->chosenName);

    // The answers are used up, so each dialog reports a cancel.
    EXPECT_EQ(ResolveFolderCodePath(".V", std::nullopt).code(), err::kUserCanceled) << "no answer left";
    EXPECT_EQ(ResolveFolderCodePath(".U", std::nullopt).code(), err::kUserCanceled);
}

TEST_F(AnsweredFolderCodes, VRefusesAnUnusableDefaultFolderBeforeAskingAndANameTooLong) {
    // The first answer's name is 1025 bytes, one over the limit; the second's is exactly 1024.
    Answer("choose-file = C:\\Data\\" + std::string(1025, 'a') + "\nchoose-file = C:\\Data\\" +
           std::string(1024, 'b') + "\n");
    // 0xFF is not valid UTF-8, so the default folder fails to convert before any answer is read.
    EXPECT_EQ(ResolveFolderCodePath(".V", std::string("C:\\bad\xFF")).code(), 1113);
    // Still the first answer, showing that the call above consumed nothing.
    EXPECT_EQ(ResolveFolderCodePath(".V", std::nullopt).code(), err::kNameTooLong)
        << "the first answer: nothing was asked before";
    Result<FolderCodeTarget> longest = ResolveFolderCodePath(".V", std::string("C:\\"));
    ASSERT_TRUE(longest) << longest.status();
    EXPECT_EQ(longest->chosenName->size(), 1024u);
}

} // namespace
} // namespace vell::windows
