/*
 * Checks the sound information report against fixtures that sox and ffmpeg make at test time. Each
 * test opens a file through the importers, builds the report, and compares whole CR-ended lines or
 * searches for them. The last two tests build or change a movie in memory to reach the second
 * sample description and the two error codes.
 */
#include "media/sound/sound_info.h"

#include <gtest/gtest.h>

#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

// Gives an empty report when the report fails, so that the line checks that follow fail instead of
// reading a failed result.
std::string Report(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path;
    Result<std::string> report = SoundInfoReport(*movie);
    EXPECT_TRUE(report) << report.status().message();
    return report ? *report : "";
}

TEST(SoundInfo, StereoWave) {
    MediaFolder folder;
    const std::vector<std::string> lines =
        testing::ReportLines(Report(testing::MakeSox(folder, "s.wav", "-b 16 -c 2 -r 44100", "sine 440", 2)));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Format: WAVE");
    EXPECT_EQ(lines[1], "Track 1");
    EXPECT_EQ(lines[2], "  Volume: 256");
    EXPECT_EQ(lines[3], "  Duration (s): 000:00:02.000");
    EXPECT_EQ(lines[6], "  Media");
    EXPECT_EQ(lines[7], "    Media Duration (s): 000:00:02.000");
    EXPECT_EQ(lines[10], "    Media Language: 0");
    EXPECT_EQ(lines[11], "    Media Quality: 0");
    EXPECT_EQ(lines[12], "    Sample Description 1");
    EXPECT_EQ(lines[13], "      Sample Format: 736F7774");
    EXPECT_EQ(lines[14], "      Number of Channels: 2");
    EXPECT_EQ(lines[15], "      Sample Size (b): 16");
    EXPECT_EQ(lines[16], "      Sample Rate (Hz): 44100");
    EXPECT_EQ(lines[17], "      Bit Rate (kbps): 1412");
}

// A 0.1 s tone gives the same bit rate line as the 2 s tone above, so this line does not depend on
// the length of the tone.
TEST(SoundInfo, BitRateLineOfPcmAddsHalfAndDropsDecimals) {
    MediaFolder folder;
    const std::string report =
        Report(testing::MakeSox(folder, "s.wav", "-b 16 -c 2 -r 44100", "sine 440", 0.1));
    EXPECT_NE(report.find("      Bit Rate (kbps): 1412\r"), std::string::npos) << report;
}

TEST(SoundInfo, Mp3AndAac) {
    MediaFolder folder;
    const std::string mp3 =
        Report(testing::MakeFfmpeg(folder, "t.mp3", "sine=frequency=440", 2, "-c:a libmp3lame -b:a 128k"));
    // rfind with position 0 only matches at the start, so this checks that the report opens with
    // the format line; the format name keeps its trailing space.
    EXPECT_EQ(mp3.rfind("Format: MP3 \r", 0), 0u) << mp3;
    EXPECT_NE(mp3.find("      Sample Format: 2E6D7033\r"), std::string::npos);
    EXPECT_NE(mp3.find("      Number of Channels: 1\r"), std::string::npos);
    // The mp3 description gives no sample size, so its report has no Sample Size line.
    EXPECT_EQ(mp3.find("Sample Size"), std::string::npos); // a compressed format has none
    EXPECT_NE(mp3.find("      Bit Rate (kbps): 128\r"), std::string::npos) << mp3;

    const std::string aac =
        Report(testing::MakeFfmpeg(folder, "t.m4a", "sine=frequency=440", 2, "-c:a aac -ac 2"));
    EXPECT_EQ(aac.rfind("Format: M4A \r", 0), 0u) << aac;
    EXPECT_NE(aac.find("      Sample Format: 6D703461\r"), std::string::npos);
    EXPECT_NE(aac.find("      Number of Channels: 2\r"), std::string::npos);
    EXPECT_NE(aac.find("      Sample Rate (Hz): 44100\r"), std::string::npos);
}

TEST(SoundInfo, AppleLosslessSampleSizeFromItsDepth) {
    MediaFolder folder;
    const std::string alac =
        Report(testing::MakeFfmpeg(folder, "a.m4a", "sine=frequency=440", 1, "-c:a alac -sample_fmt s32p"));
    EXPECT_NE(alac.find("      Sample Format: 616C6163\r"), std::string::npos) << alac;
    // The ALAC file is encoded from 32-bit planar samples, yet the report gives 24 bits, the depth
    // the description records.
    EXPECT_NE(alac.find("      Sample Size (b): 24\r"), std::string::npos) << alac;
}

TEST(SoundInfo, TwoDescriptionsAreSeparatedByAnEmptyLine) {
    MediaFolder folder;
    Result<media::Movie> movie =
        media::OpenMovieFile(testing::MakeSox(folder, "s.wav", "-b 16 -c 1 -r 8000", "sine 440", 0.1));
    ASSERT_TRUE(movie);
    // Appending a copy of the first description gives the media a second description with the same
    // 8000 Hz mono format.
    movie->tracks.front().media->AddDescription(movie->tracks.front().media->descriptions.front());
    Result<std::string> report = SoundInfoReport(*movie);
    ASSERT_TRUE(report);
    // At 8000 Hz, 16 bits and 1 channel the bit rate is 8000 × 16 = 128000 b/s, so 128 kbps. The
    // empty line shows up as two CRs in a row before the next description's heading.
    EXPECT_NE(report->find("Bit Rate (kbps): 128\r\r    Sample Description 2\r"), std::string::npos)
        << *report;
}

TEST(SoundInfo, NoSoundTrackOrNoImporter) {
    media::Movie video;
    video.importerSubtype = FourCC("MooV");
    video.NewTrack(media::kVideoMediaType, 600);
    // This movie has an importer subtype but only a video track.
    EXPECT_EQ(SoundInfoReport(video).code(), err::kNoSoundTrack);
    media::Movie made;
    made.NewTrack(media::kSoundMediaType, 44100);
    // This movie has a sound track but no importer subtype.
    EXPECT_EQ(SoundInfoReport(made).code(), err::kFeatureUnsupported);
}

} // namespace
} // namespace vell::sound
