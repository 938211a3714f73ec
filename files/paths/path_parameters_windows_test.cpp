#include "files/paths/path_parameters.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "files/paths/system_folders.h"
#include "platform/appkit/responder.h"
#include "platform/windows/test_folder.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace vell::files {
namespace {

using windows::testing::TestFolder;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class WindowsPathParameters : public testing::HandlerTest {
protected:
    void TearDown() override {
        SetEnv("VELLARION_ANSWERS", nullptr);
        platform::appkit::ReloadAnswers();
        HandlerTest::TearDown();
    }

    Status Resolve(const std::string& text) {
        host::Data data;
        data.SetAsText(text, host::Locale(kLocaleCurrent));
        return ResolvePathParameter(out, data.get());
    }

    std::string Native() const {
        std::string path;
        (void)FileSpecToNativePath(out, path);
        return path;
    }

    static std::string ResultText() {
        std::string text(GetResultTextSize() * 4 + 1, '\0');
        GetResultTextBytes(text.data(), static_cast<uint32_t>(text.size()));
        return text.c_str();
    }

    void Answer(const std::string& lines) {
        SetEnv("VELLARION_ANSWERS", TestFolder::Utf8(folder.Write("answers.txt", lines)).c_str());
        platform::appkit::ReloadAnswers();
    }

    TestFolder folder;
    XFileSpec out;
};

// Absolute reference texts carry "win" behind their kind; a parameter is read through such a line and a
// "mac" line is no reference here.
TEST_F(WindowsPathParameters, ReferenceLinesCarryWin) {
    folder.Write("a.txt", "a");
    const std::string root = TestFolder::Utf8(folder.Path());
    std::string slashed = root;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');

    XFileSpec file;
    ASSERT_EQ(FileSpecFromWindowsPath(file, (root + "\\a.txt").c_str()), err::kNoError);
    std::string text;
    ASSERT_EQ(FileSpecToReferenceText(file, text, "image"), err::kNoError);
    EXPECT_EQ(text, "imagewin:/" + slashed + "/a.txt");

    EXPECT_EQ(Resolve("size:10,20\r" + text), err::kNoError);
    EXPECT_EQ(Native(), root + "\\a.txt");
    EXPECT_EQ(Resolve("imagemac:/" + slashed + "/a.txt"), err::kParamError);
}

// The folder codes become records of their folders: the standard folders of the file functions, the
// system drive's root, and paths below them.
TEST_F(WindowsPathParameters, FolderCodesAreRecordsOfTheStandardFolders) {
    ASSERT_EQ(Resolve(".R"), err::kNoError);
    EXPECT_EQ(Lower(Native()), Lower(GetEnv("SystemDrive").value_or("?") + "\\"));

    struct Case {
        const char* code;
        SystemFolder folder;
        const char* environment; // the folder as the system's environment names it
    } cases[] = {
        {".T", SystemFolder::Temporary, "TEMP"},        {".A", SystemFolder::Applications, "ProgramFiles"},
        {".P", SystemFolder::Preferences, "APPDATA"},   {".D", SystemFolder::Desktop, nullptr},
        {".F", SystemFolder::HostApplication, nullptr},
    };
    for (const Case& c : cases) {
        std::string path;
        ASSERT_EQ(FindSystemFolder(c.folder, path), err::kNoError) << c.code;
        EXPECT_NE(path.back(), '\\') << c.code;
        if (c.environment != nullptr) {
            EXPECT_EQ(Lower(path), Lower(GetEnv(c.environment).value_or("?"))) << c.code;
        }
        ASSERT_EQ(Resolve(c.code), err::kNoError) << c.code;
        EXPECT_EQ(Native(), path + "\\") << c.code;
    }

    folder.Write("a.txt", "a");
    const std::string leaf = TestFolder::Utf8(folder.Path().filename());
    EXPECT_EQ(Resolve(".T/" + leaf + "/a.txt"), err::kNoError);
    EXPECT_EQ(Lower(Native()), Lower(TestFolder::Utf8(folder / "a.txt")));

    Status unknown = Resolve(".Q");
    EXPECT_EQ(unknown.code(), err::kUnusableParameter);
    EXPECT_EQ(unknown.message(),
              "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, W, X, @, d, m, p, "
              "or v");
}

// ".V" designates the chosen file's folder and makes its name the result text; its dialog starts in the
// default folder, and one that cannot be converted is refused before anything is asked.
TEST_F(WindowsPathParameters, TheChosenFilesFolderAndName) {
    Answer("choose-file = C:\\Data\\pic.jpg\n");
    (void)FileSpecFromWindowsPath(Globals()->defaultFolder, "C:\\bad\xFF"); // its check fails, not its record
    ASSERT_EQ(Globals()->defaultFolder.volume.str(), "C:");
    EXPECT_EQ(Resolve(".V").code(), 1113);
    EXPECT_EQ(ResultText(), "");

    Globals()->defaultFolder.Clear();
    ASSERT_EQ(Resolve(".V:Pick a picture"), err::kNoError);
    EXPECT_EQ(out.volume.str(), "C:");
    EXPECT_EQ(FileSpecItemName(out), "Data");
    EXPECT_EQ(ResultText(), "pic.jpg");
}

} // namespace
} // namespace vell::files
