/*
 * End-to-end tests of DrawWaveform on sound files that ffmpeg generates in a temporary folder.
 * Rows are classified to check the band layout, and each column of the curve is checked against
 * samples decoded by a separate decoder. The tests also cover time ranges, conversion of
 * compressed sound, an empty range, each failure's code and sentence, and the JPEG export read
 * back by an external image tool.
 */
#include "media/movies/waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "media/framework/importers.h"
#include "media/movies/waveform_picture.h"
#include "media/testing/media_fixtures.h"

namespace vell::movies {
namespace {

using testing::MediaFolder;

// One second in the 16.16 fixed-point times DrawWaveform takes.
constexpr int32_t kSecond = media::kFixedOne;
constexpr Rgb kWhite{255, 255, 255};

// Two channels of slow sines (3 Hz at 0.9 of full scale, 5 Hz at 0.4), so that neighbouring frames lie
// close together on the picture.
constexpr char kStereoSource[] = "aevalsrc=exprs=0.9*sin(2*PI*3*t)|0.4*sin(2*PI*5*t):s=44100";

// A request for the default track, channels and colours, drawn at this size.
WaveformRequest OfSize(int32_t width, int32_t height) {
    WaveformRequest request;
    request.width = width;
    request.height = height;
    return request;
}

media::Movie Open(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path << ": " << movie.status();
    // A failed open is recorded, and an empty movie is returned so that the test goes on and fails
    // at the drawing.
    return movie ? std::move(*movie) : media::Movie();
}

Rgb PixelAt(IPixelBuffer& pixels, int64_t x, int64_t y) {
    const uint8_t* p = pixels.BaseAddress() + size_t(y) * pixels.RowBytes() + 4 * size_t(x);
    return {p[0], p[1], p[2]};
}

// What rows of the picture hold: white, the band's colours, or the wrong thing.
std::string RowKinds(IPixelBuffer& pixels, const WaveformRequest& request) {
    std::string kinds;
    for (uint32_t y = 0; y < pixels.Height(); ++y) {
        bool white = true, band = true;
        for (uint32_t x = 0; x < pixels.Width(); ++x) {
            const Rgb p = PixelAt(pixels, x, y);
            white = white && p == kWhite;
            band = band && (p == request.background || p == request.foreground);
        }
        // One character per row: 'w' when every pixel is white, 'b' when each pixel is the
        // background or foreground colour, '?' otherwise.
        kinds += white ? 'w' : band ? 'b' : '?';
    }
    return kinds;
}

// Runs(20, 81) is 20 'w' followed by 81 'b', the rows of one band.
std::string Runs(size_t white, size_t band) {
    return std::string(white, 'w') + std::string(band, 'b');
}

// The drawn curve of one band against the samples an independent decoder gives: in every column the
// foreground covers the rows of the column's frames, and reaches beyond them no further than the lines
// that join the column to its neighbours (from the last frame before it, to the first frame after it).
// `slack` allows rows of difference for samples decoded by another decoder's rounding.
void ExpectCurveFollows(IPixelBuffer& pixels, const WaveformRequest& request, int64_t band,
                        int64_t bandHeight, const std::vector<int16_t>& samples, size_t channels,
                        size_t channel, size_t firstFrame, size_t frames, int64_t slack = 0) {
    const int64_t width = pixels.Width();
    // Only the mode with more than two frames per column draws each column as a vertical range,
    // which is what this check expects.
    ASSERT_GT(frames, size_t(2 * width)) << "this check is for several frames per column";
    ASSERT_LE((firstFrame + frames) * channels, samples.size());
    // The same band geometry as the drawing: with bandHeight 100, band 1 covers rows 120 to 200
    // and its curve spans 80 rows.
    const int64_t top = band * bandHeight + kWaveformBandGap;
    const int64_t bottom = band * bandHeight + bandHeight;
    const int64_t yRange = bandHeight - kWaveformBandGap;
    struct Column {
        int64_t min = INT64_MAX, max = INT64_MIN, first = 0, last = 0;
    };
    std::vector<Column> columns(size_t(width) + 1);
    for (size_t i = 0; i < frames; ++i) {
        const int64_t s = samples[(firstFrame + i) * channels + channel];
        // The drawing's row formula; (32768 - s) is at least 1, so dividing gives the same result
        // as the shift. With yRange 80, sample 0 lands 40 rows below top, 32767 on top and -32768
        // on the bottom row.
        const int64_t y = top + (32768 - s) * yRange / 65536;
        // Frame i belongs to column (i + 1) * width / frames; the last frames land in column
        // `width`, hence width + 1 entries. With 300 columns and 88200 frames, frame 293 is the
        // first in column 1.
        Column& c = columns[size_t((uint64_t(i) + 1) * uint64_t(width) / frames)];
        if (c.min == INT64_MAX)
            c.first = y;
        c.last = y;
        c.min = std::min(c.min, y);
        c.max = std::max(c.max, y);
    }
    int failures = 0;
    // Stops after five failing columns so that one fault does not flood the output.
    for (int64_t x = 0; x < width && failures < 5; ++x) {
        int64_t drawnMin = INT64_MAX, drawnMax = INT64_MIN;
        for (int64_t y = top; y <= bottom; ++y) {
            if (PixelAt(pixels, x, y) == request.foreground) {
                drawnMin = std::min(drawnMin, y);
                drawnMax = std::max(drawnMax, y);
            }
        }
        const Column& c = columns[size_t(x)];
        int64_t low = c.min, high = c.max;
        // Lines join each column to its neighbours, so the allowed span widens by the previous
        // column's last row and the next column's first row; column x + 1 always exists because of
        // the extra entry.
        if (x > 0)
            low = std::min(low, columns[size_t(x) - 1].last),
            high = std::max(high, columns[size_t(x) - 1].last);
        low = std::min(low, columns[size_t(x) + 1].first);
        high = std::max(high, columns[size_t(x) + 1].first);
        // covers: the drawn span reaches the column's own extremes; within: it goes no further
        // than the joining lines allow.
        const bool covers = drawnMin <= c.min + slack && drawnMax >= c.max - slack;
        const bool within = drawnMin >= low - slack && drawnMax <= high + slack;
        if (!covers || !within) {
            ++failures;
            ADD_FAILURE() << "band " << band << " column " << x << ": drawn rows " << drawnMin << ".."
                          << drawnMax << ", frames' rows " << c.min << ".." << c.max << ", joined within "
                          << low << ".." << high;
        }
    }
}

TEST(Waveform, StereoBandsFollowTheSamples) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "stereo.wav", kStereoSource, 2, "-c:a pcm_s16le");
    WaveformRequest request = OfSize(300, 220);
    // Start and end of 0 draw the whole sound: 2 s at 44100 Hz, about 294 frames per column.
    ASSERT_TRUE(DrawWaveform(Open(path), 0, 0, request));
    ASSERT_NE(request.pixelBuffer, nullptr);
    IPixelBuffer& pixels = *request.pixelBuffer;
    EXPECT_EQ(pixels.Width(), 300u);
    EXPECT_EQ(pixels.Height(), 220u);
    // Two bands of 100 rows: white 0-19, band 20-100, white 101-119, band 120-200, white 201-219.
    EXPECT_EQ(RowKinds(pixels, request), Runs(20, 81) + Runs(19, 81) + Runs(19, 0));
    const std::vector<int16_t> samples = testing::DecodeWithFfmpeg(path);
    // Two interleaved channels of 88200 frames.
    ASSERT_EQ(samples.size(), 2u * 88200);
    ExpectCurveFollows(pixels, request, 0, 100, samples, 2, 0, 0, 88200);
    ExpectCurveFollows(pixels, request, 1, 100, samples, 2, 1, 0, 88200);
}

TEST(Waveform, OneChannelInItsOwnColours) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "stereo.wav", kStereoSource, 1, "-c:a pcm_s16le");
    WaveformRequest request;
    request.channel = 1;
    request.width = 200;
    request.height = 120;
    request.foreground = {10, 20, 30};
    request.background = {200, 100, 50};
    ASSERT_TRUE(DrawWaveform(Open(path), 0, 0, request));
    IPixelBuffer& pixels = *request.pixelBuffer;
    // One band: (120 - 20) / 1 = 100 rows, so 20 white rows, band rows 20 to 100, then 19 white
    // rows.
    EXPECT_EQ(RowKinds(pixels, request), Runs(20, 81) + Runs(19, 0));
    // Channel 1 is checked against the second of the two interleaved decoded channels, 1 s long.
    ExpectCurveFollows(pixels, request, 0, 100, testing::DecodeWithFfmpeg(path), 2, 1, 0, 44100);
}

TEST(Waveform, TimeRangeDrawsThoseFrames) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "long.wav", kStereoSource, 15, "-c:a pcm_s16le");
    const media::Movie movie = Open(path);
    WaveformRequest request = OfSize(200, 220);
    // The sound is cut out from 9.9 s to 12.1 s, then drawn from 0.1 s to 2.1 s of that cut.
    ASSERT_TRUE(DrawWaveform(movie, 10 * kSecond, 12 * kSecond, request));
    // Drawn from 0.1 s to 2.1 s of the sound cut out from 9.9 s to 12.1 s: frames 441000 to 529200.
    EXPECT_DOUBLE_EQ(request.startSeconds, 0.1);
    EXPECT_DOUBLE_EQ(request.endSeconds, 2.1);
    const std::vector<int16_t> samples = testing::DecodeWithFfmpeg(path);
    // Frame 441000 is 10 s at 44100 Hz in the full decoded file.
    ExpectCurveFollows(*request.pixelBuffer, request, 0, 100, samples, 2, 0, 441000, 88200);
    ExpectCurveFollows(*request.pixelBuffer, request, 1, 100, samples, 2, 1, 441000, 88200);

    // A start without an end: the two swap, and the range runs from 0 to the start.
    WaveformRequest swapped = OfSize(200, 220);
    // Start 2 s and end 0 swap to 0 and 2 s; the start is not past the 0.1 s margin, so the cut
    // begins at 0 and drawing starts at 0.
    ASSERT_TRUE(DrawWaveform(movie, 2 * kSecond, 0, swapped));
    ExpectCurveFollows(*swapped.pixelBuffer, swapped, 0, 100, samples, 2, 0, 0, 88200);
}

TEST(Waveform, FewFramesAreJoinedFrameToFrame) {
    MediaFolder folder;
    // 80 frames over 400 columns: frame i lies at x = 5 (i + 1).
    const std::string path = testing::MakeFfmpeg(
        folder, "short.wav", "aevalsrc=exprs=0.9*sin(2*PI*100*t):s=8000", 0.01, "-c:a pcm_s16le");
    WaveformRequest request = OfSize(400, 120);
    // 2 * 400 >= 80 frames, so frames are joined line to line.
    ASSERT_TRUE(DrawWaveform(Open(path), 0, 0, request));
    IPixelBuffer& pixels = *request.pixelBuffer;
    const std::vector<int16_t> samples = testing::DecodeWithFfmpeg(path);
    ASSERT_EQ(samples.size(), 80u);
    // The row formula for one band of 120 rows: top 20, 80 rows of curve.
    auto row = [&](size_t i) { return 20 + (32768 - int64_t(samples[i])) * 80 / 65536; };
    // Matches the drawing's starting pen: column 0 at the first frame's row.
    int64_t fromX = 0, fromY = row(0);
    for (size_t i = 0; i < samples.size() && !HasFailure(); ++i) {
        const int64_t x = 5 * int64_t(i + 1), y = row(i);
        // The last frame, 79, lands at x = 400, one past the last column.
        if (x < 400) {
            EXPECT_EQ(PixelAt(pixels, x, y), request.foreground) << "frame " << i;
        }
        // Between two frames the line stays between their rows: each frame is joined to the one before.
        for (int64_t column = fromX; column <= std::min<int64_t>(x, 399); ++column) {
            for (int64_t r = 20; r <= 100; ++r) {
                // Columns fromX and x also hold pixels of the neighbouring lines, so only the
                // columns between them are checked.
                if (PixelAt(pixels, column, r) == request.foreground && column != fromX && column != x) {
                    EXPECT_TRUE(r >= std::min(fromY, y) && r <= std::max(fromY, y))
                        << "frame " << i << " column " << column << " row " << r;
                }
            }
        }
        fromX = x;
        fromY = y;
    }
}

// AAC is not plain PCM, so the sound is converted to 16-bit stereo and two bands appear, though
// the source is mono.
TEST(Waveform, CompressedSoundIsDrawnConvertedToStereo) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(
        folder, "mono.m4a", "aevalsrc=exprs=0.8*sin(2*PI*2*t):s=44100", 2, "-c:a aac -b:a 128k");
    WaveformRequest request = OfSize(200, 220);
    ASSERT_TRUE(DrawWaveform(Open(path), 0, 0, request));
    IPixelBuffer& pixels = *request.pixelBuffer;
    EXPECT_EQ(RowKinds(pixels, request), Runs(20, 81) + Runs(19, 81) + Runs(19, 0));
    const std::vector<int16_t> samples = testing::DecodeWithFfmpeg(path);
    // Limits the comparison to 2 s in case the decoder yields a different length.
    const size_t frames = std::min<size_t>(samples.size(), 88200);
    // Both bands are compared with the single decoded channel; a slack of 1 row allows for the two
    // decoders rounding differently.
    ExpectCurveFollows(pixels, request, 0, 100, samples, 1, 0, 0, frames, 1);
    ExpectCurveFollows(pixels, request, 1, 100, samples, 1, 0, 0, frames, 1);
}

TEST(Waveform, EmptyRangeLeavesTheBandsEmpty) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "stereo.wav", kStereoSource, 2, "-c:a pcm_s16le");
    WaveformRequest request = OfSize(50, 220);
    // Equal start and end give a range of no length: the bands are laid out with the background
    // colour, but no curve is drawn.
    ASSERT_TRUE(DrawWaveform(Open(path), kSecond, kSecond, request));
    IPixelBuffer& pixels = *request.pixelBuffer;
    EXPECT_EQ(RowKinds(pixels, request), Runs(20, 81) + Runs(19, 81) + Runs(19, 0));
    for (uint32_t y = 0; y < pixels.Height(); ++y) {
        for (uint32_t x = 0; x < pixels.Width(); ++x)
            ASSERT_NE(PixelAt(pixels, x, y), request.foreground) << x << "," << y;
    }
}

TEST(Waveform, Failures) {
    MediaFolder folder;
    const media::Movie stereo =
        Open(testing::MakeFfmpeg(folder, "stereo.wav", kStereoSource, 2, "-c:a pcm_s16le"));
    const media::Movie eight =
        Open(testing::MakeFfmpeg(folder, "eight.wav", "sine=sample_rate=8000", 0.5, "-c:a pcm_u8"));
    const media::Movie video = Open(
        testing::MakeFfmpeg(folder, "grey.mov", "testsrc=size=32x24", 0.5, "-pix_fmt gray -c:v rawvideo"));
    // The stereo sound claiming a rate no sound has, which would be rendered as billions of frames.
    media::Movie racing = stereo;
    // The media is copied before its rate is changed, so `stereo`'s own media keeps its real rate.
    racing.tracks.front().media = std::make_shared<media::Media>(*stereo.tracks.front().media);
    // 1e12 is not a plausible sample rate, so the track is refused as invalid sound media.
    racing.tracks.front().media->descriptions.front().sampleRate = 1e12;
    struct Case {
        const char* what;
        const media::Movie& movie;
        int32_t track, channel, width, height, start, end;
        int32_t code;
        const char* sentence;
    };
    const char* display = "Could not display waveform.";
    // 20000 by 20000 needs 80000 * 20000 = 1.6e9 bytes, over 2^30. A height of 50 with two
    // channels gives bands of (50 - 20) / 2 = 15 rows. The 65500 by 40 case draws channel 0 alone,
    // because two bands would be only 10 rows each.
    const Case cases[] = {
        {"10 rows", stereo, 1, -1, 100, 10, 0, 0, err::kParamError, display},
        {"no columns", stereo, 1, -1, 0, 220, 0, 0, err::kParamError, display},
        {"too wide", stereo, 1, -1, 70000, 220, 0, 0, err::kParamError, display},
        {"wider than a JPEG picture", stereo, 1, -1, 65501, 220, 0, 0, err::kParamError, display},
        {"taller than a JPEG picture", stereo, 1, -1, 100, 65501, 0, 0, err::kParamError, display},
        {"as wide as a JPEG picture", stereo, 1, 0, 65500, 40, 0, 0, err::kNoError, ""},
        {"more pixels than a surface holds", stereo, 1, -1, 20000, 20000, 0, 0, err::kParamError, display},
        {"bands under 20 rows", stereo, 1, -1, 100, 50, 0, 0, err::kParamError, display},
        {"one band of 20 rows", stereo, 1, 0, 100, 40, 0, 0, err::kNoError, ""},
        {"channel past the last", stereo, 1, 2, 100, 220, 0, 0, err::kBadSoundChannel, display},
        {"second sound track", stereo, 2, -1, 100, 220, 0, 0, err::kTrackNotInMovie, display},
        {"start after the end", stereo, 1, -1, 100, 220, 5 * kSecond, 6 * kSecond, err::kStartAfterTrackEnd,
         display},
        {"8-bit samples", eight, 1, -1, 100, 220, 0, 0, err::kNotImplemented, display},
        {"rate of no sound", racing, 1, -1, 100, 220, 0, 0, err::kInvalidSoundMedia, display},
        {"no sound", video, 1, -1, 100, 220, 0, 0, err::kInvalidSoundTrack, "Could not convert sound."},
        {"no sound in a range", video, 1, -1, 100, 220, 0, kSecond / 4, err::kInvalidSoundTrack,
         "Could not extract movie selection."},
    };
    for (const Case& c : cases) {
        WaveformRequest request;
        request.track = c.track;
        request.channel = c.channel;
        request.width = c.width;
        request.height = c.height;
        const Status status = DrawWaveform(c.movie, c.start, c.end, request);
        EXPECT_EQ(status.code(), c.code) << c.what << ": " << status;
        // rfind at 0 tests that the message starts with the sentence; the empty sentence of a
        // success always matches.
        EXPECT_EQ(status.message().rfind(c.sentence, 0), 0u) << c.what << ": " << status;
        // A picture must exist exactly when the drawing succeeds.
        EXPECT_EQ(request.pixelBuffer != nullptr, status.ok()) << c.what;
    }
}

// The picture reaches the JPEG stream with its size and colours, as an independent reader sees it.
TEST(WaveformPicture, SizeStreamAndEncoder) {
    EXPECT_EQ(ExportPixelBufferAsJpeg(nullptr).code(), err::kParamError);
    std::unique_ptr<IPixelBuffer> pixels;
    // A height of 0x102 (258) and a width of 300 (0x012C) give the SIZE bytes checked below.
    ASSERT_EQ(CreatePixelBuffer(300, 0x102, &pixels).code(), 0);
    pixels->SetPenColor(0, 240, 0);
    // Paints columns 0 to 149 green over every row; the right half stays white.
    pixels->FillRect(0, 0, 149, 0x101);
    Result<WaveformPicture> picture = ExportPixelBufferAsJpeg(pixels.get());
    ASSERT_TRUE(picture) << picture.status();
    EXPECT_EQ(picture->size, (std::array<uint8_t, 4>{0x01, 0x2C, 0x01, 0x02}));

    MediaFolder folder;
    testing::WriteFile(folder / "w.jpg", picture->jpeg);
    EXPECT_EQ(testing::RunTool("identify -format '%m %w %h' " + folder / "w.jpg"), "JPEG 300 258");
    // Samples pixel (40, 100) in the green half and (250, 100) in the white half, scaled to 0 to
    // 255.
    const std::string colours = testing::RunTool(
        "convert " + folder / "w.jpg" + " -format '%[fx:int(255*p{40,100}.r)] " +
        "%[fx:int(255*p{40,100}.g)] %[fx:int(255*p{40,100}.b)] %[fx:int(255*p{250,100}.r)]' info:");
    int red = -1, green = -1, blue = -1, white = -1;
    ASSERT_EQ(std::sscanf(colours.c_str(), "%d %d %d %d", &red, &green, &blue, &white), 4) << colours;
    // The tolerances allow for JPEG's lossy colours.
    EXPECT_LE(red, 4);
    EXPECT_NEAR(green, 240, 4);
    EXPECT_LE(blue, 4);
    EXPECT_GE(white, 251);
}

} // namespace
} // namespace vell::movies
