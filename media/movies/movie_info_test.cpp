/*
 * Tests MovieInfoReport against movies that ffmpeg makes and against movies built in memory,
 * comparing report lines. ReportOf and ReportLinesOf turn a movie or a file into lines without
 * their line ends. Block cuts out a run of lines from a heading on, and HasLine looks for a single
 * line. Expected numbers follow from the generated media's sample rate, channels, sample size and
 * length. The channel layout tests call ChannelLayoutText and ChannelLayoutDescription directly.
 */
#include "media/movies/movie_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "media/framework/importers.h"
#include "media/movies/channel_layout_text.h"
#include "media/testing/media_fixtures.h"

namespace vell::movies {
namespace {

using testing::MediaFolder;
using testing::ReportLines;

std::string ReportOf(const media::Movie& movie) {
    Result<std::string> report = MovieInfoReport(movie);
    EXPECT_TRUE(report) << report.status();
    // A failed report gives an empty string, so the failure is recorded and the test still goes
    // on.
    return report ? *report : "";
}

std::vector<std::string> ReportLinesOf(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path << ": " << movie.status();
    // A file that cannot be opened gives no lines, so the comparisons that follow fail as well.
    return movie ? ReportLines(ReportOf(*movie)) : std::vector<std::string>();
}

// The lines from the one that starts with `first` on, `count` of them.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& first,
                               size_t count) {
    // The first matching line starts the block, and the count is cut at the end of the lines.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == first)
            return std::vector<std::string>(lines.begin() + std::ptrdiff_t(i),
                                            lines.begin() +
                                                std::ptrdiff_t(std::min(lines.size(), i + count)));
    }
    // ADD_FAILURE records the failure without stopping the test, and the empty block then fails
    // the comparison too.
    ADD_FAILURE() << "no line " << first;
    return {};
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MovieInfo, SineWave) {
    MediaFolder folder;
    // Two seconds of 16-bit stereo at 44100 Hz is 352800 bytes, 344.5 KB. That is 44100 × 2 × 16 =
    // 1411200 bits per second, so both rates read 1411.20.
    const std::string path = testing::MakeFfmpeg(folder, "sine.wav", "sine=frequency=440:sample_rate=44100",
                                                 2, "-ac 2 -c:a pcm_s16le");
    // The Video block is written even without a video track: every field is N/A and the format is
    // zero.
    const std::vector<std::string> expected = {
        "Movie",
        "  Location: " + path,
        "  Size (KB): 344.5",
        "  Duration (s): 000:00:02.000",
        "  Video",
        "    Width (pt): N/A",
        "    Height (pt): N/A",
        "    Depth: N/A",
        "    Sample Format: 00000000",
        "    Sample Format Description: N/A",
        "    Static Frame Rate: N/A",
        "    Data Rate (kbps): 1411.20",
        "  Audio",
        "    Sample Format: 736F7774",
        "    Sample Format Description: PCM signed 16-bit little-endian",
        "    Compression Type: Not compressed",
        "    Sample Rate (Hz): 44100",
        "    Sample Size (b): 16",
        "    Channels: 2",
        "    Channel Layout: a standard stereo stream left, right",
        "    Bit Rate (kbps): 1411.20",
    };
    EXPECT_EQ(ReportLinesOf(path), expected);
}

TEST(MovieInfo, SoundMovieStoredInAContainerHasNoLocation) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "sound.mov", "sine=frequency=440:sample_rate=22050", 1, "-c:a pcm_s16be");
    // A movie opened from bytes has no file path, so its location reads N/A.
    Result<media::Movie> movie =
        media::OpenMovieFromBytes(std::make_shared<const media::Bytes>(testing::ReadFile(path)), "sound.mov");
    ASSERT_TRUE(movie) << movie.status();
    const std::vector<std::string> lines = ReportLines(ReportOf(*movie));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  Location: N/A");
    // One 16-bit channel at 22050 Hz gives 352800 bits per second, 352.80 kbps.
    const std::vector<std::string> audio = {
        "  Audio",
        "    Sample Format: 74776F73",
        "    Sample Format Description: PCM signed 16-bit big-endian",
        "    Compression Type: Not compressed",
        "    Sample Rate (Hz): 22050",
        "    Sample Size (b): 16",
        "    Channels: 1",
        "    Channel Layout: a standard mono stream",
        "    Bit Rate (kbps): 352.80",
    };
    // A count of 20 is cut at the report's end, so this checks that the Audio block is the last
    // one.
    EXPECT_EQ(Block(lines, "  Audio", 20), audio);
}

TEST(MovieInfo, GreyRawVideoReportsItsGreyDepth) {
    MediaFolder folder;
    // The grey pixel format gives depth 8, since depths from 33 to 40 are shown minus the grey
    // base, as in the depth test.
    const std::string path = testing::MakeFfmpeg(folder, "grey.mov", "testsrc=size=64x48:rate=25", 2,
                                                 "-pix_fmt gray -c:v rawvideo");
    // 64 × 48 = 3072 bytes per frame. At 25 frames that is 76800 bytes per second, 614.40 kbps.
    // Fifty frames are 153600 bytes, 150.0 KB.
    const std::vector<std::string> lines = ReportLinesOf(path);
    // 50 frames of 64 x 48 bytes in 2 s.
    const std::vector<std::string> video = {
        "  Video",
        "    Width (pt): 64",
        "    Height (pt): 48",
        "    Depth (bits): 8",
        "    Sample Format: 72617720",
        "    Sample Format Description: raw video",
        "    Static Frame Rate: 25.00",
        "    Data Rate (kbps): 614.40",
        "  Audio",
    };
    // SoundBlock writes its heading before it finds that there is no sound track.
    EXPECT_EQ(Block(lines, "  Video", 20), video) << "a movie without sound ends with its Audio line";
    EXPECT_TRUE(HasLine(lines, "  Size (KB): 150.0"));
}

TEST(MovieInfo, H264AndAacMp4) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "clip.mp4", "testsrc=size=320x240:rate=25[out0];sine=frequency=440[out1]",
                            2, "-c:v libx264 -c:a aac -ac 2 -b:a 128k");
    const std::vector<std::string> lines = ReportLinesOf(path);
    const std::vector<std::string> video = {
        "  Video",
        "    Width (pt): 320",
        "    Height (pt): 240",
        "    Depth (bits): 24",
        "    Sample Format: 61766331",
        "    Sample Format Description: H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10",
        "    Static Frame Rate: 25.00",
    };
    // Seven lines stop before the data rate, which depends on the encoder's output.
    EXPECT_EQ(Block(lines, "  Video", 7), video);
    const std::vector<std::string> audio = {
        "  Audio",
        "    Sample Format: 6D703461",
        "    Sample Format Description: AAC (Advanced Audio Coding)",
        "    Compression Type: Variable compression",
        "    Sample Rate (Hz): 44100",
        "    Sample Size (b): 16",
        "    Channels: 2",
        "    Channel Layout: a standard stereo stream left, right",
    };
    // Eight lines stop before the bit rate, which is compared with ffprobe's value below.
    EXPECT_EQ(Block(lines, "  Audio", 8), audio);
    ASSERT_FALSE(lines.empty());
    // The bit rate the container states, as ffprobe reads it.
    const std::string bitRate = lines.back();
    // rfind(prefix, 0) == 0 tests that the line starts with the prefix; the prefix is 21
    // characters long, which is where the number starts.
    ASSERT_EQ(bitRate.rfind("    Bit Rate (kbps): ", 0), 0u) << bitRate;
    EXPECT_NEAR(std::atof(bitRate.c_str() + 21),
                std::atof(testing::ProbeField(path, "bit_rate").c_str()) / 1000, 0.01);
    // Every frame counts toward the size (the ones shown before their decode order too); only the AAC
    // priming packet before the first shown sound is left out.
    const std::string sizes =
        testing::RunTool("ffprobe -v error -show_entries packet=size -of csv=p=0 '" + path + "'");
    double bytes = 0;
    // strtod skips the line breaks that lead the next size; the pointer moves one past each
    // separator and stops at the string's end.
    for (const char* p = sizes.c_str(); *p;) {
        char* end = nullptr;
        bytes += std::strtod(p, &end);
        p = *end ? end + 1 : end;
    }
    // The Movie block runs Movie, Location, Size, so index 2 is the size line.
    const std::string sizeLine = Block(lines, "Movie", 4).at(2);
    // The prefix is 13 characters long, so the number starts at offset 13.
    ASSERT_EQ(sizeLine.rfind("  Size (KB): ", 0), 0u) << sizeLine;
    // The 1 KB tolerance leaves room for the AAC priming packet that the report leaves out.
    EXPECT_NEAR(std::atof(sizeLine.c_str() + 13), bytes / 1024, 1.0);
}

// The layout a file states (a WAVE's speaker mask, a movie's 'chan' box) or, without one, an AAC
// decoder configuration's: ffprobe names the same layout for each.
TEST(MovieInfo, ChannelLayouts) {
    struct Case {
        const char* name;
        const char* options;
        const char* channels;
        const char* layout;
        const char* probed;
    };
    // The pan filter copies the mono sine into the three channels of a 2.1 layout.
    constexpr char kTwoPointOne[] = "-af 'pan=2.1|c0=c0|c1=c0|c2=c0' -c:a pcm_s16le";
    constexpr char kFivePointOne[] = "-af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a aac";
    constexpr char kFivePointOneText[] = "left, right, center, sub woofer, left surround, right surround";
    const Case cases[] = {
        {"layout.wav", kTwoPointOne, "3", "left, right, sub woofer", "2.1"},
        {"layout.mov", kTwoPointOne, "3", "left, right, sub woofer", "2.1"},
        {"aac51.mov", kFivePointOne, "6", kFivePointOneText, "5.1"},
        {"aac51.mp4", kFivePointOne, "6", kFivePointOneText, "5.1"},
        {"aac50.mp4", "-af 'pan=5.0|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0' -c:a aac", "5",
         "left, right, center, left surround, right surround", "5.0"},
    };
    MediaFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testing::MakeFfmpeg(folder, c.name, "sine=frequency=440", 0.5, c.options);
        // Only three characters are compared, so a probed name such as "5.1(side)" still matches
        // "5.1".
        EXPECT_EQ(testing::ProbeField(path, "channel_layout").substr(0, 3), c.probed);
        const std::vector<std::string> lines = ReportLinesOf(path);
        EXPECT_TRUE(HasLine(lines, std::string("    Channels: ") + c.channels));
        EXPECT_TRUE(HasLine(lines, std::string("    Channel Layout: ") + c.layout));
    }
}

TEST(MovieInfo, EightBitWave) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "eight.wav", "sine=frequency=440:sample_rate=22050", 1, "-c:a pcm_u8");
    const std::vector<std::string> audio = {
        "  Audio",
        "    Sample Format: 72617720",
        "    Sample Format Description: PCM unsigned 8-bit",
        "    Compression Type: Not compressed",
        "    Sample Rate (Hz): 22050",
        "    Sample Size (b): 8",
        "    Channels: 1",
        "    Channel Layout: a standard mono stream",
        "    Bit Rate (kbps): 176.40",
    };
    EXPECT_EQ(Block(ReportLinesOf(path), "  Audio", 20), audio);
}

TEST(MovieInfo, SizeInUnitsOf1024Bytes) {
    MediaFolder folder;
    // 786432 frames of 4 bytes: 3,145,728 data bytes.
    const std::string path = testing::MakeFfmpeg(folder, "three.wav", "sine=frequency=440:sample_rate=48000",
                                                 16.384, "-ac 2 -c:a pcm_s16le");
    // Dividing by 1024 gives 3072.0; dividing by 1000 would have given 3145.7.
    EXPECT_TRUE(HasLine(ReportLinesOf(path), "  Size (KB): 3072.0"));
}

TEST(MovieInfo, VideoTrackWithoutFramesHasNoFrameRate) {
    // One video track with a description but no samples, so the movie has no duration.
    media::Movie movie;
    media::Track& track = movie.NewTrack(media::kVideoMediaType, 600);
    media::SampleDescription d;
    d.format = FourCC("jpeg");
    d.width = 32;
    d.height = 16;
    d.depth = 24;
    track.media->AddDescription(d);
    const std::vector<std::string> lines = ReportLines(ReportOf(movie));
    EXPECT_TRUE(HasLine(lines, "    Width (pt): 32"));
    // With no samples, StaticFrameRate leaves its first loop. The second loop meets the same
    // track, whose duration of 0 gives no rate.
    EXPECT_TRUE(HasLine(lines, "    Static Frame Rate: N/A"));
    // A movie duration of 0 sets the bytes per second to 0 instead of dividing by it.
    EXPECT_TRUE(HasLine(lines, "    Data Rate (kbps): 0.00"));
    EXPECT_TRUE(HasLine(lines, "  Duration (s): 000:00:00.000"));
}

TEST(MovieInfo, DepthRules) {
    struct Case {
        uint16_t depth;
        const char* line;
    };
    // Depths from 1 to 32 are shown as they are, 36 and 40 drop the grey base to 4 and 8, 0 reads
    // N/A and 41 reads Unknown.
    for (const Case& c :
         {Case{0, "    Depth: N/A"}, Case{1, "    Depth (bits): 1"}, Case{32, "    Depth (bits): 32"},
          Case{36, "    Depth (bits): 4"}, Case{40, "    Depth (bits): 8"}, Case{41, "    Depth: Unknown"}}) {
        media::Movie movie;
        media::SampleDescription d;
        d.format = FourCC("raw ");
        d.depth = c.depth;
        movie.NewTrack(media::kVideoMediaType, 600).media->AddDescription(d);
        EXPECT_TRUE(HasLine(ReportLines(ReportOf(movie)), c.line)) << c.depth;
    }
}

TEST(MovieInfo, LocationLeftOutWhenItCannotBeShown) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "s.wav", "sine", 0.1, "-c:a pcm_s16le");
    Result<media::Movie> movie = media::OpenMovieFile(path);
    ASSERT_TRUE(movie);
    // One path is 1024 bytes, one more than kMaxLocationBytes, and the other holds a byte that is
    // not valid UTF-8; neither is shown, so the size line moves up to index 1.
    for (const std::string& location :
         {"/" + std::string(kMaxLocationBytes, 'a'), std::string("/tmp/\xFF.wav")}) {
        movie->filePath = location;
        const std::vector<std::string> lines = ReportLines(ReportOf(*movie));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("  Size (KB): ", 0), 0u) << lines[1];
    }
    // A path of exactly kMaxLocationBytes is still shown whole.
    movie->filePath = "/" + std::string(kMaxLocationBytes - 1, 'a');
    EXPECT_EQ(ReportLines(ReportOf(*movie)).at(1), "  Location: " + *movie->filePath);
}

TEST(ChannelLayoutText, NamesOfEachKindOfLayout) {
    using media::ChannelLayout;
    struct Case {
        ChannelLayout layout;
        const char* text;
    };
    // Bitmap 0b1011 sets bits 0, 1 and 3, which name left, right and sub woofer. Descriptions are
    // named one by one, and an empty description list or an unnamed tag gives empty text.
    const Case cases[] = {
        {{ChannelLayout::kUseChannelBitmap, 0b1011, {}}, "left, right, sub woofer"},
        {{ChannelLayout::kUseChannelBitmap, 1u << 17 | 1u << 18 | 1u << 31, {}}, "top back right"},
        {{ChannelLayout::kUseChannelDescriptions, 0, {1, 2, 34, 65539, 131071, 500, 0xFFFFFFFF}},
         "left, right, rear surround right, discrete 3, discrete 65535, unknown, unknown"},
        {{ChannelLayout::kUseChannelDescriptions, 0, {}}, ""},
        {{0x850003, 0, {}}, "left, right, sub woofer"},
        {{0x650002, 0, {}}, "a standard stereo stream left, right"},
        {{0x930003, 0, {}}, ""},
        {LayoutForChannelCount(1), "a standard mono stream"},
        {LayoutForChannelCount(6), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChannelLayoutText(c.layout), c.text) << std::hex << c.layout.tag;
    // Neighbouring labels 33 and 34 must get different names.
    EXPECT_NE(ChannelLabelName(33), ChannelLabelName(34));
}

TEST(ChannelLayoutText, LongLayoutLineIsCutButKeepsItsLineEnd) {
    // This layout's text reaches kMaxChannelLayoutTextBytes, which is checked next.
    const media::ChannelLayout layout{0x920015, 0, {}};
    EXPECT_EQ(ChannelLayoutText(layout).size(), kMaxChannelLayoutTextBytes);
    sound::InfoReport report;
    ChannelLayoutDescription(layout, report);
    report.Line("    Bit Rate (kbps): N/A\r");
    const std::vector<std::string> lines = ReportLines(report.Take());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("    Channel Layout: left, right, center,", 0), 0u);
    // The cut line is kReportLineSize minus 2 characters long once its end is stripped, and the
    // next line still starts a line of its own.
    EXPECT_EQ(lines[0].size(), sound::kReportLineSize - 2);
    EXPECT_EQ(lines[1], "    Bit Rate (kbps): N/A");
}

} // namespace
} // namespace vell::movies
