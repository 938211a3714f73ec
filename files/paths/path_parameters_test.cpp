/*
 * Tests path-parameter resolution inside a sandbox whose Data folder holds a.jpg and x/b.jpg, with
 * the default folder set to Data/x. Each test builds text or binary host parameters and resolves
 * them through ResolvePathParameter, FileSpecFromReferenceLines or GetFileSpecParameter. The
 * resulting record is compared through its kind-less reference text, such as "/Data/x/b.jpg".
 * Panel codes are answered by the responder from an answers file named by VELLARION_ANSWERS,
 * reloaded after each change. Folder codes are checked against the sandbox's home layout.
 */
#include "files/paths/path_parameters.h"

#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "platform/appkit/responder.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::WriteFile;

class PathParameters : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        fs::create_directories(box.Data() / "x");
        WriteFile(box.Data() / "x" / "b.jpg", "jpeg");
        WriteFile(box.Data() / "a.jpg", "jpeg");
        // The default folder must be set before any relative text is resolved. Reloading with no
        // answers file makes panels cancel.
        ASSERT_EQ(FileSpecFromPOSIXPath(Globals()->defaultFolder, (box.Data() / "x").c_str()), err::kNoError);
        platform::appkit::ReloadAnswers();
    }

    static host::Data Text(const std::string& text) {
        host::Data data;
        data.SetAsText(text, host::Locale(kLocaleCurrent));
        return data;
    }

    // Resolves a text parameter; answers the status and leaves the record in out.
    Status Resolve(const std::string& text, bool* separator = nullptr) {
        // The fixture's out receives the record, so Reference reads the last resolution.
        host::Data data = Text(text);
        return ResolvePathParameter(out, data.get(), separator);
    }

    std::string Reference() const {
        std::string text;
        (void)FileSpecToReferenceText(out, text, "");
        return text;
    }

    std::string ResultText() const {
        // Allows four bytes for each unit GetResultTextSize reports, plus a terminator; c_str()
        // then drops the unused zeros.
        std::string text(GetResultTextSize() * 4 + 1, '\0');
        GetResultTextBytes(text.data(), static_cast<uint32_t>(text.size()));
        return text.c_str();
    }

    // The folder's reference text, as a record made from its POSIX path writes it.
    static std::string ReferenceOf(const fs::path& path) {
        XFileSpec location;
        (void)FileSpecFromPOSIXPath(location, path.c_str());
        std::string text;
        (void)FileSpecToReferenceText(location, text, "");
        return text;
    }

    void Answer(const std::string& lines) {
        WriteFile(box.Root() / "answers.txt", lines);
        // Held in an optional so a later Answer replaces the variable and it is undone when the
        // fixture ends; it is set before the answers are reloaded.
        answers_.emplace("VELLARION_ANSWERS", (box.Root() / "answers.txt").c_str());
        platform::appkit::ReloadAnswers();
    }

    testing::Sandbox box;
    XFileSpec out;
    std::optional<ScopedEnv> answers_;
};

TEST_F(PathParameters, TextsResolveAgainstTheDefaultFolder) {
    EXPECT_EQ(Resolve("b.jpg"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x/b.jpg");
    // From Data/x, "../a.jpg" climbs to Data.
    EXPECT_EQ(Resolve("../a.jpg"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    EXPECT_EQ(Resolve("/Data/a.jpg\rsecond line"), err::kNoError); // cut at the first carriage return
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    // The first component of an absolute text is a volume name.
    EXPECT_EQ(Resolve("/Users/a/b.jpg"), err::kNoSuchVolume); // a volume called Users
    // Kind prefixes are accepted only in reference lines.
    EXPECT_EQ(Resolve("file:a.jpg"), err::kParamError);       // prefixes only in reference lines
    EXPECT_EQ(Resolve("missing.txt"), err::kFileNotFound);

    bool separator = false;
    // The flag is set even though the path does not exist.
    EXPECT_EQ(Resolve("Data/Pictures/", &separator), err::kFileNotFound);
    EXPECT_TRUE(separator);
    separator = false;
    EXPECT_EQ(Resolve("b.jpg", &separator), err::kNoError);
    EXPECT_FALSE(separator);
}

TEST_F(PathParameters, AReferenceTextIsReadThroughItsAbsoluteLine) {
    // The mark inside "imagemac:/" selects the second line over "size:10,20".
    EXPECT_EQ(Resolve("size:10,20\rimagemac:/Data/a.jpg"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    // "file:b.jpg" lacks the mark, so the "filemac:" line is used, and its trailing CR is cut off.
    EXPECT_EQ(Resolve("size:0,0\rfile:b.jpg\rfilemac:/Data/x/b.jpg\r"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x/b.jpg");
}

TEST_F(PathParameters, AContainerWithDataIsNoPath) {
    host::Data data;
    host::BinaryData streams;
    // Binary streams make the parameter a container with data.
    ASSERT_EQ(streams.Add(host::QuadChar("JPEG"), 4, "jpeg"), 0);
    data.SetBinaryData(streams);
    EXPECT_EQ(ResolvePathParameter(out, data.get()), err::kContainerHasData);

    host::Data reference;
    // Native binary with no streams is read as text, so its reference line resolves.
    reference.SetAsText("size:0,0\rfilemac:/Data/a.jpg", host::Locale(kLocaleCurrent), kNativeBinary);
    EXPECT_EQ(ResolvePathParameter(out, reference.get()), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/a.jpg");
}

struct FolderCase {
    const char* text;
    const char* folder; // below the sandbox root
};

class FolderCodes : public PathParameters, public ::testing::WithParamInterface<FolderCase> {};

// The user's folders are found (and made) in the home folder; the temporary folder is TMPDIR (the
// sandbox root) and the trash the freedesktop trash's files/.
TEST_P(FolderCodes, NameTheirFolders) {
    EXPECT_EQ(Resolve(GetParam().text), err::kNoError);
    EXPECT_EQ(Reference(), ReferenceOf(box.Root() / GetParam().folder));
    EXPECT_TRUE(fs::is_directory(box.Root() / GetParam().folder));
}

// ".Dx" names the Desktop because its third character is not "/". ".T" maps to the sandbox root
// itself, which is TMPDIR.
INSTANTIATE_TEST_SUITE_P(Codes, FolderCodes,
                         ::testing::Values(FolderCase{".D", "home/Desktop"},
                                           FolderCase{".Dx", "home/Desktop"},
                                           FolderCase{".O", "home/Documents"},
                                           FolderCase{".d", "home/Documents"},
                                           FolderCase{".@", "home/Downloads"}, FolderCase{".m", "home/Music"},
                                           FolderCase{".p", "home/Pictures"}, FolderCase{".v", "home/Videos"},
                                           FolderCase{".P", "home/.config"}, FolderCase{".T", ""},
                                           FolderCase{".X", "home/.local/share/Trash/files"},
                                           FolderCase{".t", "home/.local/share/Trash/files"}),
                         [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(PathParameters, FolderCodesWithAPathBehindThem) {
    // The status reports the missing file, yet the record still names it under the Desktop.
    EXPECT_EQ(Resolve(".D/x.txt"), err::kFileNotFound);
    EXPECT_EQ(Reference(), ReferenceOf(box.Home() / "Desktop" / "x.txt"));
    EXPECT_EQ(Resolve(".R"), err::kNoError);
    EXPECT_EQ(Reference(), "/Linux");
    EXPECT_EQ(Resolve(".F"), err::kNoError);
    // ".F" is the folder of the running executable.
    EXPECT_EQ(Reference(), ReferenceOf(fs::read_symlink("/proc/self/exe").parent_path()));
}

TEST_F(PathParameters, UserFoldersComeFromUserDirsWhenConfigured) {
    fs::create_directories(box.Home() / ".config");
    // Entries may use $HOME or an absolute path; comment lines are ignored.
    WriteFile(box.Home() / ".config" / "user-dirs.dirs",
              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_MUSIC_DIR=\"" + box.Root().string() +
                  "/Musik\"\n");
    EXPECT_EQ(Resolve(".D"), err::kNoError);
    EXPECT_EQ(Reference(), ReferenceOf(box.Home() / "Schreibtisch"));
    EXPECT_EQ(Resolve(".m"), err::kNoError);
    EXPECT_EQ(Reference(), ReferenceOf(box.Root() / "Musik"));
    EXPECT_EQ(Resolve(".p"), err::kNoError); // not configured: the default
    EXPECT_EQ(Reference(), ReferenceOf(box.Home() / "Pictures"));
}

TEST_F(PathParameters, UnknownCodesSayWhy) {
    Status unknown = Resolve(".Q");
    EXPECT_EQ(unknown.code(), err::kUnusableParameter);
    EXPECT_EQ(unknown.message(),
              "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, X, @, d, m, p, or v");
    Status w = Resolve(".W");
    EXPECT_EQ(w.code(), err::kParamError);
    EXPECT_EQ(w.message(), "");
    // Two dots mean a relative path, so the text is looked up and found missing rather than read
    // as a code.
    EXPECT_EQ(Resolve("..x"), err::kFileNotFound); // two dots: a relative path, not a code
}

TEST_F(PathParameters, PanelsAreAnsweredByTheResponder) {
    // No answers file: both panels cancel.
    EXPECT_EQ(Resolve(".U"), err::kUserCanceled); // no answer: cancelled
    EXPECT_EQ(Resolve(".V"), err::kUserCanceled);

    // The three answers serve the next three panels in turn; the last names a folder that does not
    // exist.
    Answer("choose-folder = " + (box.Data() / "x").string() +
           "\nchoose-file = " + (box.Data() / "x" / "b.jpg").string() +
           "\nchoose-folder = " + (box.Root() / "nothing").string() + "\n");
    // Folder x is chosen, then "b.jpg" is resolved inside it.
    EXPECT_EQ(Resolve(".U/b.jpg"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x/b.jpg");
    EXPECT_EQ(Resolve(".VPick a picture"), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x"); // the chosen file's folder; its name goes to the result
    EXPECT_EQ(ResultText(), "b.jpg");
    // The third answer's folder is missing, so MakeFSRef fails.
    EXPECT_EQ(Resolve(".U"), err::kFileNotFound); // a chosen folder that does not exist
}

TEST_F(PathParameters, ReferenceLinesTakeTheFirstExistingItem) {
    XFileSpec base;
    ASSERT_EQ(FileSpecFromPOSIXPath(base, box.Data().c_str()), err::kNoError);
    // CR LF is one break; "size:10,20" fails and the second line succeeds.
    EXPECT_EQ(FileSpecFromReferenceLines("size:10,20\r\nimagemac:/Data/a.jpg", &base, out), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    // Relative lines resolve against base Data, where x/b.jpg exists.
    EXPECT_EQ(FileSpecFromReferenceLines("file:x/b.jpg\nimage:a.jpg", &base, out), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x/b.jpg");
    // A POSIX path is a path here, not a volume name; an empty line does not name the base folder.
    EXPECT_EQ(FileSpecFromReferenceLines((box.Data() / "a.jpg").string() + "\r\r", &base, out),
              err::kNoError);
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    // Only line breaks: no lines, success, and an empty record.
    EXPECT_EQ(FileSpecFromReferenceLines("\r\n\r", &base, out), err::kNoError);
    EXPECT_TRUE(out.volume.empty());
    EXPECT_EQ(FileSpecFromReferenceLines("", nullptr, out), err::kNoError);
    // Relative lines need the database's folder; absolute ones do not.
    EXPECT_EQ(FileSpecFromReferenceLines("file:a.jpg", nullptr, out), err::kFolderNotFound);
    EXPECT_EQ(FileSpecFromReferenceLines("filemac:/Data/a.jpg", nullptr, out), err::kNoError);
    // Without an existing item, the last line's status.
    EXPECT_EQ(FileSpecFromReferenceLines("file:none.jpg\rfilemac:/Gone/a.jpg", &base, out),
              err::kNoSuchVolume);
    // Texts and lines beyond their limits are refused rather than cut.
    EXPECT_EQ(FileSpecFromReferenceLines("filemac:/Data/a.jpg\r" + std::string(500, 'x'), &base, out),
              err::kNameTooLong);
}

TEST_F(PathParameters, FileSpecParameters) {
    host::Data reference;
    reference.SetAsText("filemac:/Data/a.jpg", host::Locale(kLocaleCurrent), kNativeBinary);
    host::Data streams;
    host::BinaryData jpeg;
    ASSERT_EQ(jpeg.Add(host::QuadChar("JPEG"), 4, "jpeg"), 0);
    streams.SetBinaryData(jpeg);
    // Index 2 is a number; index 4 is past the four parameters.
    host::DataVect parms = Parameters({"b.jpg", "movie:/Data/a.jpg", 7.0});
    parms.PushBack(streams);

    // "b.jpg" resolves against the default folder Data/x.
    EXPECT_EQ(GetFileSpecParameter(parms.get(), 0, out), err::kNoError);
    EXPECT_EQ(Reference(), "/Data/x/b.jpg");
    EXPECT_EQ(GetFileSpecParameter(parms.get(), 1, out), err::kNoError); // an absolute reference line
    EXPECT_EQ(Reference(), "/Data/a.jpg");
    EXPECT_EQ(GetFileSpecParameter(parms.get(), 2, out), err::kParamError);
    EXPECT_EQ(GetFileSpecParameter(parms.get(), 3, out), err::kContainerHasData);
    EXPECT_EQ(GetFileSpecParameter(parms.get(), 4, out), err::kParamError);
}

} // namespace
} // namespace vell::files
