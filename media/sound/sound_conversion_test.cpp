/*
 * Tests the shared conversions on files that sox and ffmpeg generate in a per-test folder. They
 * cover the WAVE export's size fields and format and its refusal of over-long sounds without
 * leftovers. They also cover the PCM check and how long its temporary conversion lives, the 8-bit
 * mono samples, and where reference movies go.
 */
#include "media/sound/sound_conversion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/temporary_items.h"
#include "media/framework/importers.h"
#include "media/framework/reference_movie.h"
#include "media/framework/renderer.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

media::Movie Open(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path;
    // A failed open is already recorded as a test failure, and the empty movie lets the test go
    // on.
    return movie ? std::move(*movie) : media::Movie();
}

TEST(WaveExport, MonoAt22050BecomesStereoAt44100) {
    MediaFolder folder;
    const std::string source = testing::MakeSox(folder, "m.wav", "-b 16 -c 1 -r 22050", "sine 300", 1);
    const std::string path = folder / "out.wav";
    ASSERT_TRUE(ExportMovieAudioAsWave(Open(source), path));
    const std::vector<uint8_t> bytes = testing::ReadFile(path);
    // A 44-byte header plus one second at 44100 frames of 4 bytes (2 channels x 2 bytes), although
    // the source is 22050 Hz mono.
    ASSERT_EQ(bytes.size(), 44u + 44100 * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The little-endian RIFF size at bytes 4 to 7 counts everything after it, the file minus 8;
    // the data size at bytes 40 to 43 is the file minus 44.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24, bytes.size() - 8);
    EXPECT_EQ(bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24, bytes.size() - 44);
    EXPECT_EQ(testing::ProbeField(path, "channels"), "2");
    // The tone survives resampling: its rough frequency is within 10 Hz of 300.
    EXPECT_NEAR(testing::SoxStat(path, "Rough   frequency", true), 300, 10);
}

TEST(WaveExport, FailuresLeaveNoFileAndTooLongIsRefusedFirst) {
    MediaFolder folder;
    EXPECT_FALSE(ExportMovieAudioAsWave(
        Open(testing::MakeSox(folder, "m.wav", "-b 16 -c 1", "sine 300", 0.1)), folder / "missing/out.wav"));
    // Seven hours of silence cannot be held by a WAVE file's sizes.
    media::Movie endless = BuildSilentBaseMovie();
    // Seven hours at 44100 units a second is 1,111,320,000 frames; at 4 bytes each that is
    // 4,445,280,000 bytes, more than a 32-bit size holds.
    endless.tracks.front().edits.push_back(media::Edit{44100LL * 3600 * 7, -1, media::kFixedOne});
    const std::string path = folder / "long.wav";
    Status refused = ExportMovieAudioAsWave(endless, path);
    EXPECT_EQ(refused.code(), err::kParamError);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Neither failed export may leave a ".tmp" file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(EnsurePcmSound, LeavesPcmAloneAndConvertsTheRestForTheHoldersLife) {
    MediaFolder folder;
    MovieHolder pcm(Open(testing::MakeSox(folder, "p.wav", "-b 16 -c 2", "sine 300", 0.2)));
    ASSERT_TRUE(EnsurePcmSound(pcm));
    // A PCM sound keeps the movie opened from its own file.
    EXPECT_EQ(pcm.movie().importerSubtype, FourCC("WAVE"));
    EXPECT_EQ(*pcm.movie().filePath, folder / "p.wav");

    MovieHolder aac(Open(testing::MakeFfmpeg(folder, "a.m4a", "sine=frequency=300", 0.5, "-c:a aac")));
    ASSERT_TRUE(EnsurePcmSound(aac));
    const std::string converted = *aac.movie().filePath;
    // AAC is none of the three PCM formats, so the movie is replaced by a WAVE file whose track is
    // 'sowt'.
    EXPECT_EQ(aac.movie().tracks.front().media->descriptions.front().format, FourCC("sowt"));
    EXPECT_TRUE(std::filesystem::exists(converted));
    // Releasing the holder runs its removal action, which deletes the temporary file.
    aac.Release();
    EXPECT_FALSE(std::filesystem::exists(converted));

    media::Movie empty;
    MovieHolder none(std::move(empty));
    // A movie with no tracks fails before any file is made.
    EXPECT_EQ(EnsurePcmSound(none).code(), err::kInvalidSoundTrack);
}

TEST(ConvertSoundTrack, EightBitMonoOfTheFirstEnabledTrack) {
    MediaFolder folder;
    media::Movie movie =
        Open(testing::MakeFfmpeg(folder, "dc.wav", "aevalsrc=0.5|-0.25:s=22050", 0.1, "-c:a pcm_s16le"));
    Result<media::Bytes> samples = ConvertSoundTrack(movie);
    ASSERT_TRUE(samples);
    // The output is mono at 44100 Hz whatever the source's rate, so 0.1 s is 4410 samples.
    ASSERT_EQ(samples->size(), 4410u);
    // The mean of 16384 and -8192 is 4096: 16 above the middle.
    EXPECT_EQ((*samples)[1000], 128 + 16);
}

TEST(ResultReference, TheFileItselfOrItsReferenceMovie) {
    MediaFolder folder;
    const std::string wave = testing::MakeSox(folder, "a.b.wav", "-b 16 -c 2", "sine 300", 0.5);
    media::Movie movie = Open(wave);
    // With the workaround off, the data file's own path comes back.
    EXPECT_EQ(*ResultReferencePath(movie, false), wave);
    Result<std::string> reference = ResultReferencePath(movie, true);
    ASSERT_TRUE(reference) << reference.status().message();
    // Only the extension is replaced, not every dot: "a.b.wav" gives "a.b_ref.mov".
    EXPECT_EQ(*reference, folder / "a.b_ref.mov");
    media::Movie opened = Open(*reference);
    // The reference movie is recognised as one and opens the original WAVE file.
    EXPECT_TRUE(media::IsPreviewReferenceMovie(opened));
    Result<media::Movie> previewed = media::OpenPreviewedSound(opened);
    ASSERT_TRUE(previewed);
    EXPECT_EQ(*previewed->filePath, wave);
    // Made again, it replaces its own reference movie.
    EXPECT_EQ(*ResultReferencePath(movie, true), folder / "a.b_ref.mov");
}

TEST(ResultReference, AUsersFileOfThatNameIsKept) {
    MediaFolder folder;
    const std::string wave = testing::MakeSox(folder, "song.wav", "-b 16 -c 2", "sine 300", 0.5);
    testing::WriteFile(folder / "song_ref.mov", {'m', 'i', 'n', 'e'});
    Result<std::string> reference = ResultReferencePath(Open(wave), true);
    ASSERT_TRUE(reference);
    // A file already called "song_ref.mov" that is not a reference movie is left alone, and the
    // new one gets "-1" added to its name.
    EXPECT_EQ(*reference, folder / "song_ref-1.mov");
    EXPECT_EQ(testing::ReadFile(folder / "song_ref.mov"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(ResultReference, AReadOnlyFolderSendsItToTheTemporaryItems) {
    MediaFolder folder;
    std::filesystem::create_directory(folder / "locked");
    const std::string wave = testing::MakeSox(folder, "locked/s.wav", "-b 16 -c 2 -r 44100", "sine 300", 0.5);
    // 0555 makes the folder read-only, so the reference movie cannot be written beside the sound.
    // 0755 is restored before any assertion can return early.
    chmod((folder / "locked").c_str(), 0555);
    Result<std::string> reference = ResultReferencePath(Open(wave), true);
    chmod((folder / "locked").c_str(), 0755);
    ASSERT_TRUE(reference) << reference.status().message();
    // The reference movie goes to the temporary items folder instead.
    EXPECT_EQ(std::filesystem::path(*reference).parent_path().string(), *TemporaryItemsFolder());
    // The reference movie plays the sound.
    Result<std::vector<int16_t>> played = media::RenderAll(Open(*reference), {44100, 2}, 0, 22050);
    ASSERT_TRUE(played);
    // Rendered as stereo at 44100 Hz for 22050 frames (0.5 s), the reference gives exactly the
    // original's samples.
    EXPECT_EQ(*played, testing::DecodeWithFfmpeg(wave));
}

} // namespace
} // namespace vell::sound
