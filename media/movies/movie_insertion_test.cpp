/*
 * Exercises the movie-insertion helpers against real files in a MediaFolder: the naming of
 * temporary copies, the copy that never replaces a taken name, links copied as their targets,
 * copies into the temporary-items folder, the one-time remote-copy caution and the sorting of
 * image, sound, movie and text files. Name draws are fed through Sequence so each test knows which
 * names are tried, and only CopyToTemporaryFolder draws real random digits. Read and Write move
 * whole files as text so contents can be compared directly.
 */
#include "media/movies/movie_insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "base/temporary_items.h"
#include "core/shared/option_flags.h"
#include "media/testing/media_fixtures.h"

namespace vell::movies {
namespace {

namespace fs = std::filesystem;
using testing::MediaFolder;

std::string Read(const std::string& path) {
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void Write(const std::string& path, const std::string& text) {
    testing::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// "temp-", eight decimal digits, then the source's name.
bool IsTemporaryCopyName(const std::string& name, const std::string& sourceName) {
    // 13 is the five letters of "temp-" plus the eight digits, so the digits sit at positions 5
    // through 12, between the prefix and the source's name.
    if (name.size() != sourceName.size() + 13 || !name.starts_with("temp-") || !name.ends_with(sourceName))
        return false;
    return std::all_of(name.begin() + 5, name.begin() + 13, [](char c) { return c >= '0' && c <= '9'; });
}

// Digits handed out in order, the last one repeated.
NameDigits Sequence(std::vector<uint32_t> values) {
    // The counter stops at the last index, so Sequence({1}) answers 1 on every draw and
    // Sequence({1, 1, 42}) answers 1, 1, then 42 from then on; the vector must hold at least one
    // value.
    return [values = std::move(values), next = size_t{0}]() mutable {
        return values[std::min(next++, values.size() - 1)];
    };
}

TEST(TemporaryCopyName, EightDigitsWithLeadingZerosBeforeTheSourceName) {
    struct Case {
        uint32_t digits;
        std::string source;
        std::string name;
    };
    for (const Case& c : {Case{7, "a.mov", "temp-00000007a.mov"}, Case{12345678, "x", "temp-12345678x"},
                          Case{99999999, "clip one.wav", "temp-99999999clip one.wav"}}) {
        EXPECT_EQ(TemporaryCopyName(c.digits, c.source), c.name);
        // The length is the source's plus 13 whatever the digits, because %08u pads a small number
        // such as 7 with leading zeros.
        EXPECT_EQ(TemporaryCopyName(c.digits, c.source).size(), c.source.size() + 13);
    }
}

TEST(CopyUnderTemporaryName, ATakenNameIsLeftAloneAndAnotherDrawn) {
    MediaFolder folder;
    fs::create_directory(folder.path() / "into");
    Write(folder / "song.wav", "the sound");
    Write(folder / "into/temp-00000001song.wav", "someone else's");

    // The first two draws give 1, whose name is already taken by the other file, so the third
    // draw, 42, names the copy.
    Result<std::string> copy =
        CopyUnderTemporaryName(folder / "song.wav", folder / "into", Sequence({1, 1, 42}));
    ASSERT_TRUE(copy) << copy.status().code();
    EXPECT_EQ(*copy, folder / "into/temp-00000042song.wav");
    EXPECT_EQ(Read(*copy), "the sound");
    EXPECT_EQ(Read(folder / "into/temp-00000001song.wav"), "someone else's");

    // Names that stay taken end in -48 after a bounded number of draws, nothing replaced.
    EXPECT_EQ(CopyUnderTemporaryName(folder / "song.wav", folder / "into", Sequence({1})).code(),
              err::kDuplicateName);
    EXPECT_EQ(Read(folder / "into/temp-00000001song.wav"), "someone else's");
}

TEST(CopyUnderTemporaryName, FailuresOfTheCopyAreAnswered) {
    MediaFolder folder;
    // A missing source is not a link, so it goes straight to the copy, whose failure is answered
    // as it is; only a duplicate name leads to another draw.
    EXPECT_EQ(CopyUnderTemporaryName(folder / "missing.wav", folder.path().string(), Sequence({5})).code(),
              err::kParamError);
    Write(folder / "song.wav", "x");
    // A destination folder that does not exist fails the copy with an error other than a duplicate
    // name, so the first draw's failure is answered without retrying.
    EXPECT_FALSE(CopyUnderTemporaryName(folder / "song.wav", folder / "no-folder", Sequence({5})));
}

// A link as the source is copied as the file it names, under the link's name: a copy of a relative link
// would dangle, one of an absolute link would still refer to the remote file.
TEST(CopyUnderTemporaryName, ALinkIsCopiedAsTheFileItNames) {
    MediaFolder folder;
    Write(folder / "song.wav", "sound data");
    fs::create_directory(folder / "into");
    fs::create_symlink("song.wav", folder / "relative.wav");
    fs::create_symlink(folder / "song.wav", folder / "absolute.wav");
    for (const char* link : {"relative.wav", "absolute.wav"}) {
        SCOPED_TRACE(link);
        Result<std::string> copy = CopyUnderTemporaryName(folder / link, folder / "into", Sequence({7}));
        ASSERT_TRUE(copy) << copy.code();
        // Both passes draw 7, yet the names differ because the name is built from the link's own
        // name, not from the file it resolves to.
        EXPECT_EQ(fs::path(*copy).filename().string(), std::string("temp-00000007") + link);
        EXPECT_FALSE(fs::is_symlink(*copy));
        EXPECT_EQ(Read(*copy), "sound data");
    }
    fs::create_symlink("missing.wav", folder / "dangling.wav");
    // A dangling link has no real path, so the call fails before any name is drawn.
    EXPECT_EQ(CopyUnderTemporaryName(folder / "dangling.wav", folder / "into", Sequence({8})).code(),
              err::kParamError);
}

TEST(CopyToTemporaryFolder, CopiesGoIntoTheTemporaryItemsFolderUnderRandomNames) {
    MediaFolder folder; // TMPDIR: the temporary-items folder lies inside it
    Write(folder / "clip.wav", "sound data");
    Result<std::string> items = TemporaryItemsFolder();
    ASSERT_TRUE(items);

    Result<std::string> first = CopyToTemporaryFolder(folder / "clip.wav");
    Result<std::string> second = CopyToTemporaryFolder(folder / "clip.wav");
    ASSERT_TRUE(first && second);
    // Even equal draws could not give both copies one path, since the second would find the
    // first's name taken and draw again.
    EXPECT_NE(*first, *second);
    for (const std::string& copy : {*first, *second}) {
        EXPECT_EQ(fs::path(copy).parent_path(), fs::path(*items));
        EXPECT_TRUE(IsTemporaryCopyName(fs::path(copy).filename().string(), "clip.wav")) << copy;
        EXPECT_EQ(Read(copy), "sound data");
    }
}

TEST(WarnOnceBeforeRemoteCopy, TheCautionRunsOnceWhileTheSwitchIsSetAndTheValueStays) {
    struct Case {
        uint16_t word;
        bool warns;
        uint16_t value; // the value bits afterwards
    };
    for (const Case& c :
         {Case{0x8001, true, 1}, Case{0x8005, true, 5}, Case{0x0001, false, 1}, Case{0x0000, false, 0}}) {
        // The low bits become the value and bit 15 the second argument; 0x8001 sets value 1 with
        // bit 15 on, which makes IsOptionFlagASet false and lets the caution run.
        SetOptionFlagA(c.word & kOptionValueMask, (c.word & kOptionNotSet) != 0);
        int cautions = 0;
        EXPECT_EQ(WarnOnceBeforeRemoteCopy([&] { ++cautions; }), c.warns) << c.word;
        // The second call finds bit 15 cleared by the first call, or never set, and stays silent.
        EXPECT_FALSE(WarnOnceBeforeRemoteCopy([&] { ++cautions; })) << c.word;
        EXPECT_EQ(cautions, c.warns ? 1 : 0) << c.word;
        EXPECT_TRUE(IsOptionFlagASet());
        EXPECT_EQ(OptionFlagAValue(), c.value);
    }
    // Leaves value 0 with bit 15 set, so the caution is pending again for whatever runs
    // afterwards.
    SetOptionFlagA(0, true);
}

TEST(ExamineMediaFile, ImagesCarryTheirSizeAndMoviesWhetherTheyHaveAPicture) {
    MediaFolder folder;
    // Each fixture comes from an outside tool: a 64 by 48 checkerboard PNG, half a second of 8 kHz
    // mono 16-bit sine tone, and half a second of 32 by 24 grey raw video.
    testing::RunTool("/usr/bin/convert -size 64x48 pattern:checkerboard '" + (folder / "board.png") + "'");
    testing::MakeSox(folder, "tone.wav", "-r 8000 -c 1 -b 16", "sine 440", 0.5);
    testing::MakeFfmpeg(folder, "grey.mov", "color=c=gray:size=32x24:rate=10", 0.5,
                        "-c:v rawvideo -pix_fmt gray");
    Write(folder / "notes.txt", "nothing any importer reads\n");

    struct Case {
        std::string file;
        bool image;
        bool movie;
        bool video;
        uint32_t width;
        uint32_t height;
    };
    for (const Case& c :
         {Case{"board.png", true, false, false, 64, 48}, Case{"tone.wav", false, true, false, 0, 0},
          Case{"grey.mov", false, true, true, 0, 0}, Case{"notes.txt", false, false, false, 0, 0}}) {
        Result<MediaFileKind> kind = ExamineMediaFile(folder / c.file);
        ASSERT_TRUE(kind) << c.file;
        EXPECT_EQ(kind->opensAsImage, c.image) << c.file;
        if (!c.image) { // a still image may open as a one-frame movie as well
            EXPECT_EQ(kind->opensAsMovie, c.movie) << c.file;
            EXPECT_EQ(kind->hasVideo, c.video) << c.file;
        }
        // Only the PNG reports a size; everything else keeps 0, 0.
        EXPECT_EQ(kind->width, c.width) << c.file;
        EXPECT_EQ(kind->height, c.height) << c.file;
    }
    // A file that cannot be opened at all is answered with an error, unlike notes.txt, which
    // succeeds as a kind that opens as nothing.
    EXPECT_EQ(ExamineMediaFile(folder / "missing.mov").code(), err::kFileNotFound);
}

} // namespace
} // namespace vell::movies
