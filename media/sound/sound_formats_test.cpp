/*
 * Checks the format list, format-code lookup, the settings dialog and ConvertSound against real
 * files made with sox and ffmpeg in a MediaFolder. Written files are inspected with independent
 * probes. Dialog outcomes are steered by an Answers object, which points the responder at a
 * temporary answer file for its own lifetime. The file-system tests check that a failed, empty or
 * interrupted conversion leaves the destination and its folder as they were, and that links are
 * handled by owner.
 */
#include "media/sound/sound_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "media/framework/importers.h"
#include "media/framework/settings_text.h"
#include "media/testing/media_fixtures.h"
#include "testing/file_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vell::sound {
namespace {

using testing::Listing;
using testing::MediaFolder;

// A failed open is recorded but still returns an empty Movie, so the test reaches its own checks.
media::Movie Open(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path;
    return movie ? std::move(*movie) : media::Movie();
}

// An answer file for the settings dialogs, in effect while it lives.
class Answers {
public:
    // The answer file lives in the test's folder, and VELLARION_ANSWERS is set to its path,
    // overwriting any earlier value.
    Answers(const MediaFolder& folder, const std::string& text) : path_(folder / "answers.txt") {
        testing::WriteFile(path_, std::vector<uint8_t>(text.begin(), text.end()));
        setenv("VELLARION_ANSWERS", path_.c_str(), 1);
    }
    // The variable is removed, not restored, so each test without an Answers object sees no answer
    // and gets default settings.
    ~Answers() { unsetenv("VELLARION_ANSWERS"); }

private:
    std::string path_;
};

TEST(SoundFormats, ListNamesEverySoundExporterInItsForm) {
    const std::string list = SoundOutputFormatsList();
    // Each entry shows the code as hex digits and as characters, then the exporter name and its
    // information text with the removed QuickTime phrase gone.
    EXPECT_NE(list.find("57415645|WAVE|Wave|Export to a WAVE file"), std::string::npos) << list;
    EXPECT_NE(list.find("41494646|AIFF|AIFF|Export to an AIFF file"), std::string::npos);
    // The code "MP3 " keeps its trailing blank in the characters field.
    EXPECT_NE(list.find("4D503320|MP3 |MP3|"), std::string::npos);
    // Entries must be joined by CR alone, with none at the end.
    EXPECT_EQ(list.find('\n'), std::string::npos);
    EXPECT_NE(list.back(), '\r');
}

TEST(SoundFormats, CodesOfFourCharactersOrEightDigitsNameOneExporter) {
    // Four characters and eight hex digits must resolve to the same exporter.
    EXPECT_EQ(*ExporterForFormatText("AIFF"), *ExporterForFormatText("41494646"));
    // Three characters and a non-hex digit are malformed (kParamError). "ZZZZ" parses but no
    // exporter has it.
    EXPECT_EQ(ExporterForFormatText("AIF").code(), err::kParamError);
    EXPECT_EQ(ExporterForFormatText("4149464G").code(), err::kParamError);
    Result<const media::Exporter*> none = ExporterForFormatText("ZZZZ");
    EXPECT_EQ(none.code(), err::kBadComponentType);
    EXPECT_EQ(none.status().message(), "Export component not found.");
}

TEST(SoundFormats, DialogSettingsConvertWithoutADialog) {
    MediaFolder folder;
    // No Answers object is in effect here, so the dialog confirms the AIFF exporter's defaults.
    Result<std::string> settings = SoundFormatDialog("AIFF");
    ASSERT_TRUE(settings) << settings.status().message();
    EXPECT_EQ(settings->substr(0, 5), "<hex>");
    const std::string source = testing::MakeSox(folder, "in.wav", "-b 16 -c 1 -r 22050", "sine 500", 1);
    // The dialog would be cancelled: the stored settings must keep it from being asked.
    Answers answers(folder, "export-settings = cancel\n");
    // The name contains blanks, so the destination path must be passed through as it is.
    const std::string destination = folder / "new folder-less name.aif";
    Result<std::string> written = ConvertSound(Open(source), destination, "AIFF", *settings);
    ASSERT_TRUE(written) << written.status().message();
    EXPECT_EQ(*written, destination);
    // The mono 22050 Hz source comes out as 16-bit big-endian stereo at 44100, which shows the
    // stored settings were applied.
    EXPECT_EQ(testing::ProbeField(destination, "codec_name"), "pcm_s16be");
    EXPECT_EQ(testing::ProbeField(destination, "sample_rate"), "44100");
    EXPECT_EQ(testing::ProbeField(destination, "channels"), "2");
}

TEST(SoundFormats, CancellingTheDialogIsReported) {
    MediaFolder folder;
    // A capitalised "Cancel" must also cancel.
    Answers answers(folder, "export-settings = Cancel\n");
    Result<std::string> settings = SoundFormatDialog("WAVE");
    EXPECT_EQ(settings.code(), err::kUserCanceled);
    // The cancel status keeps its code but carries SoundFormatDialog's message.
    EXPECT_EQ(settings.status().message(), "Could not get settings as hex.");
}

// code is the format text passed to ConvertSound, name is the destination file name, and codec is
// what ffprobe must report for it.
struct CompressedCase {
    const char* code;
    const char* name;
    const char* codec;
};
// The cases are named in a failure's report.
void PrintTo(const CompressedCase& c, std::ostream* out) {
    *out << c.name;
}

class CompressedExports : public ::testing::TestWithParam<CompressedCase> {};

TEST_P(CompressedExports, IndependentReadersReadTheResult) {
    MediaFolder folder;
    const std::string source = testing::MakeSox(folder, "in.wav", "-b 16 -c 2 -r 44100", "sine 440", 1);
    const std::string destination = folder / GetParam().name;
    // With no settings text, the dialog runs without an answer and each format is written with its
    // exporter's defaults.
    Result<std::string> written = ConvertSound(Open(source), destination, GetParam().code, std::nullopt);
    ASSERT_TRUE(written) << written.status().message();
    EXPECT_EQ(testing::ProbeField(destination, "codec_name"), GetParam().codec);
    // About one second is expected within 3000 samples, because lossy encoders pad to whole
    // frames.
    EXPECT_NEAR(double(testing::DecodeWithFfmpeg(destination, 44100, 1).size()), 44100, 3000);
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedExports,
                         ::testing::Values(CompressedCase{"MP3 ", "out.mp3", "mp3"},
                                           CompressedCase{"M4A ", "out.m4a", "aac"},
                                           CompressedCase{"flac", "out.flac", "flac"},
                                           CompressedCase{"ULAW", "out.au", "pcm_mulaw"},
                                           CompressedCase{"MooV", "out.mov", "pcm_s16be"},
                                           CompressedCase{"caff", "out.caf", "pcm_s16be"}));

// The source file is also the destination.
TEST(SoundFormats, ConvertingOntoTheSourceReplacesItOnlyWhenComplete) {
    MediaFolder folder;
    const std::string path = testing::MakeSox(folder, "same.wav", "-b 16 -c 1 -r 8000", "sine 300", 0.5);
    const std::vector<uint8_t> before = testing::ReadFile(path);
    // Settings the format cannot write: nothing changes.
    media::ExportSettings bad;
    // A 12-bit setting is refused by the WAVE exporter, and the source bytes must stay identical
    // afterwards.
    bad.bitsPerSample = 12;
    Result<std::string> refused =
        ConvertSound(Open(path), path, "WAVE", *media::MakeSettingsText(bad.ToAtoms()));
    EXPECT_FALSE(refused);
    EXPECT_EQ(testing::ReadFile(path), before);
    // A good conversion replaces it, and leaves no temporary file beside it.
    Result<std::string> converted = ConvertSound(Open(path), path, "WAVE", std::nullopt);
    ASSERT_TRUE(converted) << converted.status().message();
    EXPECT_EQ(testing::ProbeField(path, "sample_rate"), "44100");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.path().extension() == ".wav" || entry.path().extension() == ".tmp";
    EXPECT_EQ(files, 1u);
}

TEST(SoundFormats, MalformedSettingsTextIsReported) {
    MediaFolder folder;
    const std::string source = testing::MakeSox(folder, "in.wav", "-b 16 -c 1 -r 8000", "sine 300", 0.1);
    Result<std::string> result = ConvertSound(Open(source), folder / "out.wav", "WAVE", "<hex>ABC</hex>");
    EXPECT_EQ(result.code(), err::kParamError);
    // rfind(..., 0) == 0 checks that the message starts with the prefix; more detail may follow
    // it.
    EXPECT_EQ(result.status().message().rfind("Could not resolve hex.", 0), 0u);
    // Because settings are parsed first, a malformed text leaves no destination file.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
}

// A sound without samples converts to nothing: an existing destination stays as it was, and no new one
// is made, whatever the format (a compressed format would write a file without sound, or one that no
// reader opens, in its place).
TEST(SoundFormats, AnEmptySoundIsRefusedAndTheDestinationKept) {
    MediaFolder folder;
    const std::string empty = folder / "empty.wav";
    // trim 0 0 makes a valid WAVE file with no samples.
    testing::RunTool("sox -n -r 44100 -c 2 -b 16 '" + empty + "' trim 0 0");
    const std::string existing = testing::MakeFfmpeg(folder, "old.mp3", "sine=frequency=440", 1, "");
    const std::vector<uint8_t> before = testing::ReadFile(existing);
    const struct {
        const char* code;
        std::string destination;
    } cases[] = {{"MP3 ", existing}, {"M4A ", folder / "new.m4a"}, {"WAVE", folder / "new.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Result<std::string> converted = ConvertSound(Open(empty), c.destination, c.code, std::nullopt);
        EXPECT_EQ(converted.code(), err::kInvalidDuration);
        EXPECT_EQ(converted.status().message(),
                  "Could not convert sound to the desired format. The sound is empty.");
    }
    EXPECT_EQ(testing::ReadFile(existing), before);
    // The folder must hold exactly the two files made above, and nothing from the refused
    // conversions.
    EXPECT_EQ(Listing(folder.path()), "empty.wav old.mp3");
}

// A conversion whose process is ended half-way (as a kill ends it) leaves no file behind.
TEST(SoundFormats, AConversionEndedHalfWayLeavesNothing) {
    MediaFolder folder;
    // Ten seconds of 16-bit stereo is 1764000 bytes of samples, so the conversion has that much to
    // write when it is interrupted.
    const std::string source = testing::MakeSox(folder, "in.wav", "-b 16 -c 2 -r 44100", "sine 440", 10);
    const media::Movie sound = Open(source);
    ASSERT_TRUE(vell::testing::RunUntilEndedHalfWay(
        1 << 20, [&] { (void)ConvertSound(sound, folder / "out.wav", "WAVE", std::nullopt); }));
    // Nothing but the source may remain, neither a partial out.wav nor a temporary file.
    EXPECT_EQ(Listing(folder.path()), "in.wav");
}

// A destination that another user made a link in a shared (sticky) folder is not written through: the
// file the link names (another user's) stays as it was. The user's own link is followed.
TEST(SoundFormats, AnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
    // Only root can change a link's owner to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    MediaFolder folder;
    const std::string source = testing::MakeSox(folder, "in.wav", "-b 16 -c 1 -r 8000", "sine 300", 0.2);
    const std::filesystem::path shared = folder.path() / "shared";
    std::filesystem::create_directories(shared);
    // 01777 is read, write and search for everyone plus the sticky bit, as in a shared temporary
    // folder.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string victim = folder / "victim.wav";
    testing::WriteFile(victim, {'t', 'h', 'e', 'i', 'r', 's'});
    std::filesystem::create_symlink(victim, shared / "theirs.wav");
    // lchown changes the owner of the link itself, not of the file it names, to a uid other than
    // root's.
    ASSERT_EQ(lchown((shared / "theirs.wav").c_str(), 4242, 4242), 0);
    // A root-owned link whose target does not exist yet, standing for the user's own link.
    std::filesystem::create_symlink(folder / "mine.wav", shared / "mine.wav");

    Result<std::string> refused = ConvertSound(Open(source), shared / "theirs.wav", "WAVE", std::nullopt);
    // Writing through the link owned by the other uid must be refused with kPermissionError.
    EXPECT_EQ(refused.code(), err::kPermissionError);
    EXPECT_EQ(testing::ReadFile(victim), (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
    Result<std::string> followed = ConvertSound(Open(source), shared / "mine.wav", "WAVE", std::nullopt);
    ASSERT_TRUE(followed) << followed.status().message();
    EXPECT_EQ(testing::ProbeField(folder / "mine.wav", "sample_rate"), "44100");
    // The converted sound lands at the link's target, and the link itself stays a link rather than
    // being replaced by a file.
    EXPECT_TRUE(std::filesystem::is_symlink(shared / "mine.wav"));
}

} // namespace
} // namespace vell::sound
