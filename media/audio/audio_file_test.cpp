/*
 * Tests AudioFile end to end through files on disk: every type and several data formats are
 * written in two batches and read back with ffprobe and ffmpeg. Other tests cover what happens to
 * an existing target when the file is closed or dropped: empty or full, in a writable folder or a
 * locked one, checked by contents, permission bits, inode and the number of entries left. The
 * remaining tests cover refused types, formats and out-of-order packets, and the list of types
 * offered for recordings.
 */
#include "media/audio/audio_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "media/testing/media_fixtures.h"

namespace vell::audio {
namespace {

using vell::testing::MediaFolder;
using vell::testing::ProbeField;

// The status of CompleteStreamDescription is discarded, so descriptions it would reject (3
// channels, 12 bits, rate 0) still come back for the refusal tests.
AudioStreamDescription Pcm(double rate, uint32_t channels, uint32_t bits) {
    AudioStreamDescription d;
    d.sampleRate = rate;
    d.formatID = kLinearPCMFormat;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bits;
    (void)CompleteStreamDescription(d);
    return d;
}

// The samples (interleaved 16-bit) as the file's format stores them: the 16 bits are the most
// significant of a wider sample; 8 bits keep the high byte.
std::vector<uint8_t> Stored(const std::vector<int16_t>& samples, const AudioStreamDescription& format) {
    // For 8 bits, the high byte is kept, and unsigned files add 128: -0x200 becomes -2, stored as
    // 126 unsigned or 0xFE signed. Wider samples put the 16 bits at the top: at 24 bits, 0x1200
    // becomes 0x120000, written 00 00 12 little-endian or 12 00 00 big-endian.
    const uint32_t bytes = format.bitsPerChannel / 8;
    const bool big = format.formatFlags & kFormatFlagIsBigEndian;
    const bool isSigned = format.formatFlags & kFormatFlagIsSignedInteger;
    std::vector<uint8_t> out;
    for (const int16_t s : samples) {
        if (bytes == 1) {
            out.push_back(uint8_t((s >> 8) + (isSigned ? 0 : 128)));
            continue;
        }
        // Going through int32_t first keeps the sign bits of negative samples before the shift.
        const uint32_t v = uint32_t(int32_t(s)) << (format.bitsPerChannel - 16);
        for (uint32_t i = 0; i < bytes; ++i)
            out.push_back(uint8_t(v >> (big ? 8 * (bytes - 1 - i) : 8 * i)));
    }
    return out;
}

struct FileCase {
    const char* type;
    uint32_t bits;
    uint32_t channels;
    double rate;
    const char* codec; // as ffprobe names it
};
// The cases are named in a failure's report.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.type << ", " << c.bits << " bits, " << c.channels << " channels, " << c.rate << " Hz";
}

class AudioFiles : public ::testing::TestWithParam<FileCase> {};

// The file is created at a path without an extension, so the requested type alone decides the
// format. The samples are written in two calls, the second starting where the first ended, and the
// path must not exist until Close.
TEST_P(AudioFiles, WrittenFilesReadBackAsTheirTypeAndFormat) {
    const FileCase& c = GetParam();
    MediaFolder folder;
    const std::string path = folder / "take";
    auto file = AudioFile::Create(path, *vell::FourCC::FromText(c.type), Pcm(c.rate, c.channels, c.bits));
    ASSERT_TRUE(file) << file.status();
    const AudioStreamDescription& stored = (*file)->DataFormat();
    EXPECT_EQ(stored.bytesPerFrame, c.channels * c.bits / 8);

    // Samples that keep their value at every width: multiples of 256.
    std::vector<int16_t> samples;
    for (int i = 0; i < 2000; ++i)
        samples.push_back(int16_t(((i * 37) % 256 - 128) * 256));
    const std::vector<uint8_t> bytes = Stored(samples, stored);
    // 2000 samples are 1000 stereo frames, or 2000 mono ones, so half is 500 or 1000 packets.
    const uint32_t half = uint32_t(samples.size() / c.channels / 2);
    const size_t split = size_t(half) * stored.bytesPerPacket;
    ASSERT_TRUE((*file)->WritePackets(0, half, std::span(bytes).first(split)));
    ASSERT_TRUE((*file)->WritePackets(half, uint32_t(samples.size() / c.channels) - half,
                                      std::span(bytes).subspan(split)));
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file appears only when closed";
    ASSERT_TRUE((*file)->Close());

    EXPECT_EQ(ProbeField(path, "codec_name"), c.codec);
    EXPECT_EQ(ProbeField(path, "sample_rate"), std::to_string(int(c.rate)));
    EXPECT_EQ(ProbeField(path, "channels"), std::to_string(c.channels));
    EXPECT_EQ(vell::testing::DecodeWithFfmpeg(path), samples);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndFormats, AudioFiles,
    ::testing::Values(FileCase{"WAVE", 16, 2, 44100, "pcm_s16le"}, FileCase{"WAVE", 8, 1, 8000, "pcm_u8"},
                      FileCase{"WAVE", 24, 2, 48000, "pcm_s24le"},
                      FileCase{"WAVE", 32, 1, 22050, "pcm_s32le"},
                      FileCase{"AIFF", 16, 1, 22050, "pcm_s16be"}, FileCase{"AIFF", 8, 2, 11025, "pcm_s8"},
                      FileCase{"AIFF", 24, 1, 22050, "pcm_s24be"},
                      FileCase{"AIFC", 32, 2, 32000, "pcm_s32be"},
                      FileCase{"MooV", 16, 2, 44100, "pcm_s16be"},
                      FileCase{"MooV", 24, 1, 16000, "pcm_s24be"}, FileCase{"MooV", 8, 1, 8000, "pcm_s8"}));

// The target holds 3 bytes. After one frame is written and the file is dropped without Close, the
// target still holds those bytes and is the folder's only entry.
TEST(AudioFile, AFileDroppedUnclosedLeavesTheOldOneAndNoTrace) {
    MediaFolder folder;
    const std::string path = folder / "keep.wav";
    vell::testing::WriteFile(path, {1, 2, 3});
    {
        auto file = AudioFile::Create(path, kWAVEFileType, Pcm(44100, 2, 16));
        ASSERT_TRUE(file);
        const std::vector<uint8_t> frame(4, 9);
        ASSERT_TRUE((*file)->WritePackets(0, 1, frame));
    }
    EXPECT_EQ(vell::testing::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A target made empty for a recording is replaced without a sync, one holding data after it: either
// way the closed file takes its place and its permission bits, and nothing else is left.
TEST(AudioFile, AClosedFileReplacesAnEmptyOrFullTargetKeepingItsMode) {
    // The same write is checked over an empty target and over one with 5000 bytes. The mode 0640
    // must carry over to the new file.
    for (const std::vector<uint8_t>& old : {std::vector<uint8_t>{}, std::vector<uint8_t>(5000, 7)}) {
        MediaFolder folder;
        const std::string path = folder / "take.wav";
        vell::testing::WriteFile(path, old);
        std::filesystem::permissions(path, std::filesystem::perms(0640));
        auto file = AudioFile::Create(path, kWAVEFileType, Pcm(8000, 1, 16));
        ASSERT_TRUE(file);
        // Little-endian 34 12 is 0x1234 and FE FF is 0xFFFE, which is -2.
        const std::vector<uint8_t> samples{0x34, 0x12, 0xFE, 0xFF};
        ASSERT_TRUE((*file)->WritePackets(0, 2, samples));
        ASSERT_TRUE((*file)->Close());
        EXPECT_EQ(vell::testing::DecodeWithFfmpeg(path), (std::vector<int16_t>{0x1234, -2})) << old.size();
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640)) << old.size();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << old.size();
    }
}

// A target that holds data keeps it until the close; the file beside it bears a name the user finds
// (the next free one), reads as what was written so far, and takes the target's place at the close or
// goes when dropped unclosed.
TEST(AudioFile, AFileThatHeldDataIsWrittenBesideItUnderANameTheUserFinds) {
    // "take (recording).x" already exists, so the file beside the target takes the next free name,
    // "take (recording 2).x". Because the header is kept current, the beside file decodes after
    // two packets while the target still holds its 300 bytes. Whether closed or dropped, the
    // beside file is gone afterwards, the earlier file is untouched, and the folder holds exactly
    // 2 entries.
    for (const char* type : {"WAVE", "AIFC", "MooV"}) {
        for (const bool closed : {true, false}) {
            MediaFolder folder;
            const std::string path = folder / "take.x";
            const std::vector<uint8_t> old(300, 7);
            const std::vector<uint8_t> earlier(10, 1);
            vell::testing::WriteFile(path, old);
            vell::testing::WriteFile(folder / "take (recording).x", earlier);
            const std::string beside = folder / "take (recording 2).x";
            auto file = AudioFile::Create(path, *vell::FourCC::FromText(type), Pcm(8000, 1, 16));
            ASSERT_TRUE(file) << type;
            const std::vector<uint8_t> samples = Stored({0x1200, -0x200}, (*file)->DataFormat());
            ASSERT_TRUE((*file)->WritePackets(0, 2, samples));
            EXPECT_EQ(vell::testing::DecodeWithFfmpeg(beside), (std::vector<int16_t>{0x1200, -0x200}))
                << type;
            EXPECT_EQ(vell::testing::ReadFile(path), old) << type;
            if (closed) {
                ASSERT_TRUE((*file)->Close()) << type;
                EXPECT_EQ(vell::testing::DecodeWithFfmpeg(path), (std::vector<int16_t>{0x1200, -0x200}))
                    << type;
            }
            file->reset();
            if (!closed) {
                EXPECT_EQ(vell::testing::ReadFile(path), old) << type;
            }
            EXPECT_FALSE(std::filesystem::exists(beside)) << type << closed;
            EXPECT_EQ(vell::testing::ReadFile(folder / "take (recording).x"), earlier) << type;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << type;
        }
    }
}

// A folder the user may not write has no room for a file beside the target: an existing file the user
// may write is emptied and written in place (keeping its identity), for each type, the movie too.
TEST(AudioFile, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    // The work runs in a forked child so that setgid and setuid change only that process. The
    // child exits with 2 if it cannot switch users, 1 if creating, writing or closing fails, and 0
    // on success. _exit ends it without running the parent's exit handlers.
    constexpr uid_t kNobody = 65534;
    for (const char* type : {"WAVE", "AIFF", "MooV"}) {
        MediaFolder folder;
        const std::filesystem::path locked = folder.path() / "locked";
        std::filesystem::create_directory(locked);
        const std::string path = (locked / "take").string();
        vell::testing::WriteFile(path, std::vector<uint8_t>(5000, 7));
        // Run as root, the body runs as nobody, who owns the file but not the folders.
        const bool asRoot = ::geteuid() == 0;
        if (asRoot) {
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        }
        std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
        // Mode 0555 takes write permission on the folder from everyone, owner included, so nothing
        // can be created beside the target.
        std::filesystem::permissions(locked, std::filesystem::perms(0555));
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (asRoot && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            auto file = AudioFile::Create(path, *vell::FourCC::FromText(type), Pcm(8000, 1, 16));
            if (!file)
                ::_exit(1);
            const std::vector<uint8_t> samples = Stored({0x1200, -0x200}, (*file)->DataFormat());
            ::_exit((*file)->WritePackets(0, 2, samples) && (*file)->Close() ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The folder is made writable again before any check can end the iteration, so its entries
        // can be removed afterwards.
        std::filesystem::permissions(locked, std::filesystem::perms(0755));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << type;
        EXPECT_EQ(vell::testing::DecodeWithFfmpeg(path), (std::vector<int16_t>{0x1200, -0x200})) << type;
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // An unchanged inode shows the target was emptied and rewritten, not replaced by a new
        // file.
        EXPECT_EQ(after.st_ino, before.st_ino) << type;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1) << type;
    }
}

// "caff" matches no row, so Create reports kBadSoundFileFormat. IMA4, float, 3 channels, 12 bits,
// rate 0 and a non-whole rate are each refused as formats, and a folder as the path gives
// kNotAFile. For the packet checks, mono 16-bit makes 2 bytes per packet: starting at 1 with
// nothing written fails, and 3 packets need 6 bytes, not 4.
TEST(AudioFile, RefusesWhatItCannotWrite) {
    MediaFolder folder;
    const std::string path = folder / "x";
    EXPECT_EQ(AudioFile::Create(path, vell::FourCC("caff"), Pcm(44100, 2, 16)).code(),
              vell::err::kBadSoundFileFormat);
    AudioStreamDescription ima4 = Pcm(44100, 2, 16);
    ima4.formatID = kAppleIMA4Format;
    AudioStreamDescription floating = Pcm(44100, 2, 32);
    floating.formatFlags |= kFormatFlagIsFloat;
    for (const AudioStreamDescription& format :
         {ima4, floating, Pcm(44100, 3, 16), Pcm(44100, 2, 12), Pcm(0, 2, 16), Pcm(44100.5, 2, 16)})
        EXPECT_EQ(AudioFile::Create(path, kAIFFFileType, format).code(), vell::err::kBadSoundFormat);
    EXPECT_EQ(AudioFile::Create(folder.path().string(), kWAVEFileType, Pcm(44100, 2, 16)).code(),
              vell::err::kNotAFile);

    auto file = AudioFile::Create(path, kWAVEFileType, Pcm(44100, 1, 16));
    ASSERT_TRUE(file);
    const std::vector<uint8_t> two(4);
    EXPECT_EQ((*file)->WritePackets(1, 2, two).code(), vell::err::kParamError); // not at the end
    EXPECT_EQ((*file)->WritePackets(0, 3, two).code(), vell::err::kParamError); // not the packets' bytes
    EXPECT_TRUE((*file)->WritePackets(0, 2, two));
    EXPECT_EQ((*file)->Packets(), 2);
}

// Only the listed rows appear, in table order, each holding only linear PCM; an unknown format's
// name is empty.
TEST(AudioFile, RecordingsAreOfferedInWaveAiffAndAifcAsLinearPcm) {
    std::vector<std::string> types;
    for (const AudioFileTypeInfo& type : WritableAudioFileTypes()) {
        types.push_back(type.name);
        EXPECT_EQ(type.formats, std::vector<vell::FourCC>{kLinearPCMFormat});
    }
    EXPECT_EQ(types, (std::vector<std::string>{"WAVE", "AIFF", "AIFC"}));
    EXPECT_EQ(FormatName(kLinearPCMFormat), "Linear PCM");
    EXPECT_EQ(FormatName(kAppleIMA4Format), "");
}

} // namespace
} // namespace vell::audio
