// The sound and movie writers on a full disk and at a file size limit: the failed write answers -34 (the
// disk full, in its code's own words) or names the size limit, and the file is still finished with what
// was written before, which ffmpeg reads back sample for sample.
#include "base/byte_order.h"
#include "base/error_codes.h"
#include "media/framework/movie_file.h"
#include "media/framework/output_file.h"
#include "media/framework/pcm_files.h"
#include "media/framework/sound_formats.h"
#include "media/testing/media_fixtures.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::media {
namespace {

// At 40000 bytes a block, 262144 bytes hold about six whole blocks, far fewer than the 800000
// bytes of the 20 blocks the body tries to write.
constexpr size_t kRoomBytes = 256 * 1024; // the disk's size, or the file size limit
// 10000 frames × 2 channels × 2 bytes = 40000 bytes.
constexpr size_t kBlockFrames = 10000;    // 16-bit stereo: 40000 bytes a write

enum class Limit { kFullDisk, kFileSize };
enum class Kind { kWave, kAiff, kAifc, kMovie };

// The name becomes the instantiated test's name.
struct WriteFailureCase {
    const char* name;
    Kind kind;
    Limit limit;
};

// A stereo sine of the frames, as 16-bit samples.
std::vector<int16_t> Sine(size_t frames) {
    // Samples are interleaved, so i / 2 is the frame index: the left channel (even i) steps 0.03
    // per frame and the right channel 0.05, both at an amplitude of 12000, inside the 16-bit
    // range.
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(12000 * std::sin(double(i / 2) * (i % 2 ? 0.05 : 0.03))));
    return samples;
}

// A writer of one of the kinds, fed whole blocks until a write fails.
class Writer {
public:
    // A movie gets a description of big-endian signed 16-bit stereo at 44100 and opens the path
    // itself; the other kinds open an OutputFile and write through its descriptor, and AIFC passes
    // kFormatNone where the other kinds pass an empty FourCC.
    Status Open(Kind kind, const std::string& path) {
        kind_ = kind;
        if (kind == Kind::kMovie) {
            SampleDescription description;
            description.format = kFormatTwos;
            description.channels = 2;
            description.sampleSize = 16;
            description.bitsPerChannel = 16;
            description.sampleRate = 44100;
            description.formatFlags = kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger;
            return movie_.Open(path, description, 44100);
        }
        VELL_RETURN_IF_ERROR(out_.Open(path));
        const PcmFileType type = kind == Kind::kWave ? PcmFileType::kWave
                                 : kind == Kind::kAiff ? PcmFileType::kAiff
                                                       : PcmFileType::kAifc;
        pcm_.emplace(out_.fd(), type, PcmFormat{44100, 2, 16, kind == Kind::kAifc ? kFormatNone : FourCC()});
        return pcm_->Begin();
    }
    // WAVE bytes are little-endian; AIFF, AIFC and the movie, whose description says big-endian,
    // get big-endian bytes.
    Status Write(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> bytes(samples.size() * 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (kind_ == Kind::kWave)
                StoreLittleEndian<int16_t>(&bytes[i * 2], samples[i]);
            else
                StoreBigEndian<int16_t>(&bytes[i * 2], samples[i]);
        }
        return pcm_ ? pcm_->Write(bytes) : movie_.Append(bytes);
    }
    // The output file is committed only after the PCM writer finished; a finish failure returns
    // before the commit.
    Status Finish() {
        if (!pcm_)
            return movie_.Finish();
        VELL_RETURN_IF_ERROR(pcm_->Finish());
        return out_.Commit();
    }

private:
    Kind kind_ = Kind::kWave;
    OutputFile out_;
    // Optional because the writer can only be built once the output file's descriptor exists; it
    // stays empty for a movie.
    std::optional<PcmFileWriter> pcm_;
    SoundMovieWriter movie_;
};

class WriteFailures : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailures, AnswerTheDiskFullOrTheLimitAndLeaveAFileThatFinishes) {
    const WriteFailureCase& c = GetParam();
    testing::MediaFolder folder;
    const std::string disk = folder / "disk";
    std::filesystem::create_directory(disk);
    const char* extension = c.kind == Kind::kWave ? ".wav" : c.kind == Kind::kAiff ? ".aif"
                                                   : c.kind == Kind::kAifc ? ".aifc" : ".mov";
    const std::string path = disk + "/out" + extension;
    // In the child: the writes, the finish, and ffmpeg's reading of the file (the small disk is the
    // child's own).
    auto body = [&]() -> std::string {
        const std::vector<int16_t> sine = Sine(kBlockFrames * 20);
        Writer writer;
        if (Status opened = writer.Open(c.kind, path); !opened)
            return "open failed: " + std::to_string(opened.code());
        // The last write's status: still OK only when all 20 writes succeeded.
        Status failed;
        size_t blocks = 0;
        // Stops at the first failed write, so blocks ends as the number of whole blocks accepted
        // before it.
        for (; blocks < 20; ++blocks) {
            failed = writer.Write(std::vector<int16_t>(sine.begin() + long(blocks * kBlockFrames * 2),
                                                       sine.begin() + long((blocks + 1) * kBlockFrames * 2)));
            if (!failed)
                break;
        }
        const Status finished = writer.Finish();
        const std::vector<int16_t> read = testing::DecodeWithFfmpeg(path);
        // Counted in samples, not bytes.
        const size_t written = blocks * kBlockFrames * 2;
        const bool prefix = read.size() <= written && std::equal(read.begin(), read.end(), sine.begin());
        // Whole blocks, less at most the room a movie's tail takes.
        const bool enough = read.size() * 2 + 4 * 16384 >= written * 2;
        // Fields: the write failure's code and message, Finish's code, the prefix check, the
        // amount check, and whether at least one block went in.
        return std::to_string(failed.code()) + "|" + failed.message() + "|" + std::to_string(finished.code()) +
               "|" + (prefix ? "prefix" : "differs") + "|" + (enough ? "enough" : "too little") + "|" +
               std::to_string(blocks > 0);
    };
    std::optional<std::string> outcome;
    if (c.limit == Limit::kFullDisk) {
        outcome = testing::RunWithSmallDisk(disk, kRoomBytes, body);
    } else {
        outcome = testing::RunInChild(
            [] {
                // With SIGXFSZ ignored, passing RLIMIT_FSIZE makes the write fail with EFBIG
                // instead of killing the child; the setup reports false if either call fails.
                const struct rlimit limit = {kRoomBytes, kRoomBytes};
                return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            body);
    }
    // No outcome means the setup could not be made here, so the test is skipped rather than
    // failed.
    if (!outcome)
        GTEST_SKIP() << "no small disk or file size limit here (a small disk needs root)";
    // A full disk answers -34 with an empty message. The size limit answers -36 with a sentence
    // naming the writer and the limit. In both cases Finish answers 0.
    const std::string expected =
        c.limit == Limit::kFullDisk
            ? "-34||0|prefix|enough|1"
            : std::string("-36|") +
                  (c.kind == Kind::kMovie ? "Could not write the movie file." : "Could not write the sound file.") +
                  " The file would grow past the file size limit of this process.|0|prefix|enough|1";
    EXPECT_EQ(*outcome, expected);
}

INSTANTIATE_TEST_SUITE_P(
    WritersAndLimits, WriteFailures,
    ::testing::Values(WriteFailureCase{"WaveOnAFullDisk", Kind::kWave, Limit::kFullDisk},
                      WriteFailureCase{"AiffOnAFullDisk", Kind::kAiff, Limit::kFullDisk},
                      WriteFailureCase{"AifcOnAFullDisk", Kind::kAifc, Limit::kFullDisk},
                      WriteFailureCase{"MovieOnAFullDisk", Kind::kMovie, Limit::kFullDisk},
                      WriteFailureCase{"WaveAtASizeLimit", Kind::kWave, Limit::kFileSize},
                      WriteFailureCase{"AiffAtASizeLimit", Kind::kAiff, Limit::kFileSize},
                      WriteFailureCase{"MovieAtASizeLimit", Kind::kMovie, Limit::kFileSize}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace vell::media
