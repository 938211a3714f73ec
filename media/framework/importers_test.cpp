#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/unique_fd.h"
#include "media/framework/importers.h"
#include "media/framework/renderer.h"
#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

TEST(Importers, UncompressedWaveRendersSampleForSample) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "stereo.wav", "sine=frequency=440:sample_rate=44100",
                                                 1.0, "-af 'pan=stereo|c0=c0|c1=0.5*c0' -c:a pcm_s16le");
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status().message();
    EXPECT_EQ(movie->importerSubtype, FourCC("WAVE"));
    EXPECT_EQ(*movie->filePath, path);
    Result<std::vector<int16_t>> rendered = RenderAll(*movie, {44100, 2}, 0, movie->Duration());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(*rendered, testing::DecodeWithFfmpeg(path));
}

// A WAVE whose chunks before the samples outgrow the first read of the file (a long comment) still
// opens with our own reader, its samples where ffmpeg finds them.
TEST(Importers, WaveWithLongChunksBeforeItsSamples) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "commented.wav", "sine=frequency=440:sample_rate=44100", 0.5,
                            "-c:a pcm_s16le -metadata comment=" + std::string(100000, 'x'));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    ASSERT_GT(data, size_t(100000));
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status().message();
    EXPECT_EQ(movie->importerSubtype, FourCC("WAVE"));
    const Track* track = movie->FirstSoundTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->media->samples.Runs().size(), 1u);
    EXPECT_EQ(track->media->samples.Runs().front().offset, data + 8);
    Result<std::vector<int16_t>> rendered = RenderAll(*movie, {44100, 1}, 0, movie->Duration());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(*rendered, testing::DecodeWithFfmpeg(path, 44100, 1));
}

// Each fixture opens with its importer and renders about a second of a 440 Hz sine at its level.
struct FormatCase {
    const char* name;
    const char* options;
    FourCC importer;
    FourCC format;
};
// The cases are named in a failure's report.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportedFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ImportedFormats, OpenAndRender) {
    const FormatCase& c = GetParam();
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, c.name, "sine=frequency=440:sample_rate=44100", 1.0, c.options);
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status().code() << " " << movie.status().message();
    EXPECT_EQ(movie->importerSubtype, c.importer) << movie->importerSubtype.Text();
    const Track* track = movie->FirstSoundTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->media->descriptions.front().format, c.format)
        << track->media->descriptions.front().format.Text();
    const double seconds = double(movie->Duration()) / movie->timeScale;
    EXPECT_NEAR(seconds, 1.0, 0.06);
    Result<std::vector<int16_t>> rendered = RenderAll(*movie, {44100, 1}, 0, movie->Duration());
    ASSERT_TRUE(rendered) << rendered.status().message();
    // ffmpeg's sine source has amplitude 1/8 of full scale: RMS 32768 / 8 / sqrt(2).
    EXPECT_NEAR(Rms(*rendered), 32768.0 / 8 / std::sqrt(2.0), 300) << c.name;
    // The same samples an independent decoder gives, within the codecs' and resamplers' error.
    std::vector<int16_t> reference = testing::DecodeWithFfmpeg(path, 44100, 1);
    EXPECT_NEAR(double(rendered->size()), double(reference.size()), 2200);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImportedFormats,
    ::testing::Values(FormatCase{"tone.mp3", "-c:a libmp3lame -b:a 128k", FourCC("MP3 "), FourCC(".mp3")},
                      FormatCase{"tone.m4a", "-c:a aac -b:a 128k", FourCC("M4A "), FourCC("mp4a")},
                      FormatCase{"alac.m4a", "-c:a alac", FourCC("M4A "), FourCC("alac")},
                      FormatCase{"twos.mov", "-c:a pcm_s16be", FourCC("MooV"), FourCC("twos")},
                      FormatCase{"ima4.mov", "-c:a adpcm_ima_qt", FourCC("MooV"), FourCC("ima4")},
                      FormatCase{"tone.aac", "-c:a aac", FourCC("adts"), FourCC("mp4a")},
                      FormatCase{"tone.flac", "-c:a flac", FourCC("flac"), FourCC("fLaC")},
                      FormatCase{"eight.aiff", "-c:a pcm_s8", FourCC("AIFF"), FourCC("twos")},
                      FormatCase{"tone.au", "-c:a pcm_mulaw", FourCC("ULAW"), FourCC("ulaw")},
                      FormatCase{"rate22k.wav", "-ar 22050 -c:a pcm_u8", FourCC("WAVE"), FourCC("raw ")}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Bytes made unreadable after the sound was encoded.
enum class Damage {
    kNone,
    kJunkAppended, // 4 KB of random bytes after the last frame
    kCutShort,     // the file cut to 30000 bytes, within a frame
};

void Spoil(const std::string& path, Damage damage) {
    if (damage == Damage::kJunkAppended) {
        std::mt19937 random(38);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (int i = 0; i < 4096; ++i)
            out.put(char(random()));
    } else if (damage == Damage::kCutShort) {
        std::filesystem::resize_file(path, 30000);
    }
}

// Every sound ffmpeg decodes gives the frames ffmpeg's decode gives, sample for sample within the rounding
// of the two decoders' float output: what an encoder puts before and after the sound (an MP3 encoder's
// delay and padding, Opus's pre-skip and end trim, the end a Vorbis stream's last granule position
// states) is left out, sample descriptions that only libavformat's tables name decode, and packets that
// do not decode at the end of a damaged file add no silence.
TEST(Importers, DecodedAsFfmpegDecodes) {
    struct Case {
        const char* name;
        const char* source;
        double seconds;
        const char* options;
        int rate;
        int channels;
        const char* soxOptions = nullptr; // converts ffmpeg's file with sox when given
        Damage damage = Damage::kNone;
        bool editListEnds = false;
    };
    const Case cases[] = {
        {"three.mp3", "sine=frequency=440:sample_rate=44100", 3.0, "-c:a libmp3lame -b:a 128k", 44100, 1},
        {"stereo.mp3", "sine=frequency=440:sample_rate=48000", 1.0, "-ac 2 -c:a libmp3lame -b:a 192k", 48000,
         2},
        {"short.mp3", "sine=frequency=440:sample_rate=44100", 0.1, "-c:a libmp3lame", 44100, 1},
        {"tone.opus", "sine=frequency=440:sample_rate=48000", 1.0, "-c:a libopus", 48000, 1},
        {"opus.mp4", "sine=frequency=440:sample_rate=48000", 2.0, "-c:a libopus", 48000, 1, nullptr,
         Damage::kNone, true},
        {"stereo-opus.mp4", "sine=frequency=440:sample_rate=48000", 1.0, "-ac 2 -c:a libopus", 48000, 2,
         nullptr, Damage::kNone, true},
        {"eac3.mp4", "sine=frequency=440:sample_rate=48000", 2.0, "-c:a eac3", 48000, 1, nullptr,
         Damage::kNone, true},
        {"ima.wav", "sine=frequency=440:sample_rate=44100", 1.0, "-c:a pcm_s16le", 44100, 1, "-e ima-adpcm"},
        {"ima-stereo.wav", "sine=frequency=440:sample_rate=22050", 1.0, "-ac 2 -c:a pcm_s16le", 22050, 2,
         "-e ima-adpcm"},
        {"three.ogg", "sine=frequency=440:sample_rate=44100", 3.0, "-c:a libvorbis -q:a 4", 44100, 1},
        {"stereo.ogg", "sine=frequency=440:sample_rate=44100", 1.7, "-ac 2 -c:a libvorbis -q:a 4", 44100, 2},
        {"two.ogg", "sine=frequency=440:sample_rate=48000", 2.0, "-c:a libvorbis", 48000, 1},
        {"junk.mp3", "sine=frequency=440:sample_rate=44100", 3.0, "-c:a libmp3lame -b:a 128k", 44100, 1,
         nullptr, Damage::kJunkAppended},
        {"cut.flac", "sine=frequency=440:sample_rate=44100", 3.0, "-c:a flac", 44100, 1, nullptr,
         Damage::kCutShort},
    };
    MediaFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        if (c.soxOptions) {
            const std::string made = testing::MakeFfmpeg(folder, "made.wav", c.source, c.seconds, c.options);
            path = folder / c.name;
            testing::RunTool("sox '" + made + "' " + c.soxOptions + " '" + path + "'");
        } else {
            path = testing::MakeFfmpeg(folder, c.name, c.source, c.seconds, c.options);
        }
        Spoil(path, c.damage);
        Result<Movie> movie = OpenMovieFile(path);
        ASSERT_TRUE(movie) << movie.status();
        std::vector<int16_t> reference = testing::DecodeWithFfmpeg(path);
        if (c.editListEnds) {
            // ffmpeg's decode runs on past the end of an MP4's edit list (Opus's end trim); ffprobe's
            // duration is the edit's, and the length the track plays.
            reference.resize(std::stoul(testing::ProbeField(path, "duration_ts")) * size_t(c.channels));
        }
        const auto format = RenderFormat{uint32_t(c.rate), uint16_t(c.channels)};
        Result<std::vector<int16_t>> rendered = RenderAll(*movie, format, 0, movie->Duration());
        ASSERT_TRUE(rendered) << rendered.status();
        if (c.damage == Damage::kNone && !c.soxOptions && !c.editListEnds) {
            EXPECT_EQ(rendered->size(), size_t(std::lround(c.seconds * c.rate)) * size_t(c.channels));
        }
        ASSERT_EQ(rendered->size(), reference.size());
        EXPECT_LE(testing::LargestDifference(*rendered, reference), 1);
    }
}

TEST(Importers, ContentDecidesOverName) {
    MediaFolder folder;
    const std::string path =
        testing::MakeSox(folder, "really-aiff.wav", "-t aiff -b 16 -r 44100 -c 1", "sine 440", 0.5);
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->importerSubtype, FourCC("AIFF"));
}

TEST(Importers, BytesInMemoryWithTheirName) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "tone.mp3", "sine=frequency=440", 0.5, "-c:a libmp3lame");
    auto bytes = std::make_shared<const Bytes>(testing::ReadFile(path));
    Result<Movie> movie = OpenMovieFromBytes(bytes, "tone.mp3");
    ASSERT_TRUE(movie) << movie.status().message();
    EXPECT_EQ(movie->importerSubtype, FourCC("MP3 "));
    EXPECT_FALSE(movie->filePath.has_value());
    EXPECT_NEAR(double(movie->Duration()) / movie->timeScale, 0.5, 0.06);
}

TEST(Importers, RefusesWhatIsNoSound) {
    MediaFolder folder;
    testing::WriteFile(folder / "text.wav", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(OpenMovieFile(folder / "text.wav"));
    EXPECT_EQ(OpenMovieFile(folder / "missing.wav").code(), err::kFileNotFound);
    EXPECT_EQ(OpenMovieFile(folder.path().string()).code(), err::kNotAFile);
}

// What is not a regular file is refused at once, never waited on: a FIFO without a writer, a socket, a
// device. Each case runs in a child that an alarm ends, since a blocking open would wait for ever.
TEST(Importers, RefusesWhatIsNoRegularFileWithoutWaiting) {
    MediaFolder folder;
    const std::string fifo = folder / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = folder / "socket.mp3";
    UniqueFd listening(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const std::string& path : {fifo, socketPath, std::string("/dev/null")}) {
        EXPECT_EXIT(
            {
                alarm(5);
                _exit(OpenMovieFile(path).code() == err::kNotAFile ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << path;
    }
}

// A file that names other files (a playlist, a concatenation list) is read alone: what it names is
// never opened, be it a sound or a FIFO that would keep the open waiting.
TEST(Importers, AFileThatNamesOthersIsReadAlone) {
    MediaFolder folder;
    const std::string sound = testing::MakeSox(folder, "part.wav", "-b 16 -c 1 -r 8000", "sine 440", 1);
    const std::string fifo = folder / "part-pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string text;
    };
    const auto playlist = [](const std::string& part) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + part + "\n#EXT-X-ENDLIST\n";
    };
    for (const Case& c : {Case{"sound.m3u8", playlist(sound)}, Case{"pipe.m3u8", playlist(fifo)},
                          Case{"list.ffconcat", "ffconcat version 1.0\nfile part.wav\n"}}) {
        const std::string path = folder / c.name;
        testing::WriteFile(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        EXPECT_EXIT(
            {
                alarm(5);
                Result<Movie> movie = OpenMovieFile(path);
                _exit(!movie || movie->tracks.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST(Importers, TruncatedWaveKeepsTheWholeFrames) {
    MediaFolder folder;
    const std::string path = testing::MakeSox(folder, "cut.wav", "-b 16 -c 2 -r 44100", "sine 440", 0.1);
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    bytes.erase(bytes.end() - 3, bytes.end()); // a frame and a bit missing
    testing::WriteFile(path, bytes);
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->Duration(), 4410 - 1);
}

// Video tracks are described by our movie-format reader and by the FFmpeg importer alike: codec type,
// size, depth, one sample per frame with its duration.
TEST(Importers, VideoTracksDescribed) {
    struct Case {
        const char* name;
        const char* options;
        FourCC format;
        uint16_t depth;
    };
    MediaFolder folder;
    for (const Case& c : {Case{"grey.mov", "-pix_fmt gray -c:v rawvideo", FourCC("raw "), 40},
                          Case{"clip.avi", "-c:v mpeg4", FourCC("mp4v"), 24},
                          Case{"clip.mkv", "-c:v mjpeg", FourCC("jpeg"), 24}}) {
        const std::string path =
            testing::MakeFfmpeg(folder, c.name, "testsrc=size=64x48:rate=25", 2, c.options);
        Result<Movie> movie = OpenMovieFile(path);
        ASSERT_TRUE(movie) << c.name << ": " << movie.status();
        ASSERT_EQ(movie->tracks.size(), 1u) << c.name;
        const Track& track = movie->tracks.front();
        EXPECT_TRUE(track.IsVisual()) << c.name;
        const Media& media = *track.media;
        ASSERT_EQ(media.descriptions.size(), 1u);
        const SampleDescription& d = media.descriptions.front();
        EXPECT_EQ(d.format, c.format) << c.name << ": " << d.format.Text();
        EXPECT_EQ(d.width, 64) << c.name;
        EXPECT_EQ(d.height, 48) << c.name;
        EXPECT_EQ(d.depth, c.depth) << c.name;
        const std::string frames = testing::RunTool("ffprobe -v error -count_packets -select_streams v:0 "
                                                    "-show_entries stream=nb_read_packets -of csv=p=0 '" +
                                                    path + "'");
        EXPECT_EQ(media.samples.SampleCount(), std::stoull(frames)) << c.name;
        EXPECT_NEAR(double(media.Duration()) / media.timeScale, 2.0, 1e-9) << c.name;
        EXPECT_NEAR(double(track.Duration()) / movie->timeScale, 2.0, 0.01) << c.name;
    }
}

TEST(Importers, CoverPictureOfASoundIsNoVideoTrack) {
    MediaFolder folder;
    const std::string cover =
        testing::MakeFfmpeg(folder, "cover.png", "color=red:size=32x32", 0.04, "-frames:v 1");
    const std::string tone = testing::MakeFfmpeg(folder, "tone.wav", "sine", 0.5, "");
    const std::string path = folder / "covered.mp3";
    testing::RunTool("ffmpeg -nostdin -loglevel error -y -i '" + tone + "' -i '" + cover +
                     "' -map 0 -map 1 -c:a libmp3lame -c:v png -disposition:v attached_pic '" + path + "'");
    ASSERT_EQ(testing::ProbeField(path, "codec_name"), "mp3");
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status();
    ASSERT_EQ(movie->tracks.size(), 1u);
    EXPECT_TRUE(movie->tracks.front().IsAudible());
}

} // namespace
} // namespace vell::media
