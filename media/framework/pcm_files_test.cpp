#include "media/framework/pcm_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

void PutTag(std::vector<uint8_t>& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

void PutLE32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

void PutBE32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

// A file of a few dozen bytes: the form header, then one chunk that declares `size` bytes and holds
// `held` bytes of zeros.
std::vector<uint8_t> FormWithChunk(bool wave, const char* form, const char* chunk, uint32_t size,
                                   size_t held) {
    std::vector<uint8_t> bytes;
    PutTag(bytes, wave ? "RIFF" : "FORM");
    wave ? PutLE32(bytes, 28) : PutBE32(bytes, 28);
    PutTag(bytes, form);
    PutTag(bytes, chunk);
    wave ? PutLE32(bytes, size) : PutBE32(bytes, size);
    bytes.resize(bytes.size() + held, 0);
    return bytes;
}

// Chunk sizes near 4 GiB, which a walk in 32 bits takes back to the chunk it stands on (or to another
// one in the file): the header is refused, and opening the file ends with a failure.
TEST(PcmFiles, ChunkSizesNearFourGibibytesEndTheWalk) {
    struct Case {
        const char* name;
        bool wave;
        const char* form;
        const char* chunk;
        uint32_t size;
    };
    const Case cases[] = {
        {"wave-junk-odd.wav", true, "WAVE", "junk", 0xFFFFFFF7},
        {"wave-junk-even.wav", true, "WAVE", "LIST", 0xFFFFFFF8},
        {"aiff-odd.aiff", false, "AIFF", "NAME", 0xFFFFFFF7},
        {"aifc-even.aifc", false, "AIFC", "FVER", 0xFFFFFFF8},
    };
    MediaFolder folder;
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = FormWithChunk(c.wave, c.form, c.chunk, c.size, 16);
        ASSERT_EQ(bytes.size(), 36u);
        const std::string path = folder / c.name;
        testing::WriteFile(path, bytes);
        // A walk that does not end would spin for ever: the case runs in a child that an alarm ends.
        EXPECT_EXIT(
            {
                alarm(5);
                Result<PcmLayout> layout =
                    c.wave ? ParseWaveHeader(bytes, bytes.size()) : ParseAiffHeader(bytes, bytes.size());
                Result<Movie> movie = OpenMovieFile(path);
                _exit(!layout && layout.code() == err::kBadSoundFileFormat && !movie ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

// A WAVE header of `channels` 16-bit channels over 64 bytes of samples.
std::vector<uint8_t> WaveWithChannels(uint16_t channels) {
    std::vector<uint8_t> bytes{'R', 'I', 'F', 'F'};
    PutLE32(bytes, 36 + 64);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutLE32(bytes, 16);
    PutLE32(bytes, 0x00000001u | uint32_t(channels) << 16); // PCM, the channels
    PutLE32(bytes, 8000);
    PutLE32(bytes, 16000u * channels);
    PutLE32(bytes, 0x00100000u | uint32_t(2 * channels)); // bytes a frame, 16 bits
    PutTag(bytes, "data");
    PutLE32(bytes, 64);
    bytes.insert(bytes.end(), 64, uint8_t{0});
    return bytes;
}

// A header may declare up to 64 channels, the most the renderer and the decoders take; more (a few
// bytes of samples said to hold tens of thousands of channels) is refused before any is read.
TEST(PcmFiles, ChannelCountsBeyondWhatIsReadAreRefused) {
    for (uint16_t channels : {1, 2, 64})
        EXPECT_TRUE(ParseWaveHeader(WaveWithChannels(channels), 108)) << channels;
    for (uint16_t channels : {65, 65534}) {
        Result<PcmLayout> layout = ParseWaveHeader(WaveWithChannels(channels), 108);
        EXPECT_FALSE(layout) << channels;
        EXPECT_EQ(layout.code(), err::kBadSoundFileFormat) << channels;
    }
}

// The walk still steps over an odd-sized chunk and its pad byte to the samples behind it.
TEST(PcmFiles, OddChunkIsPaddedToTheNextOne) {
    std::vector<uint8_t> bytes;
    PutTag(bytes, "RIFF");
    PutLE32(bytes, 0);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "junk");
    PutLE32(bytes, 3);
    bytes.insert(bytes.end(), {1, 2, 3, 0});
    PutTag(bytes, "fmt ");
    PutLE32(bytes, 16);
    for (uint32_t v : {0x00010001u, 8000u, 16000u, 0x00100002u})
        PutLE32(bytes, v);
    PutTag(bytes, "data");
    PutLE32(bytes, 8);
    bytes.resize(bytes.size() + 8, 0);
    Result<PcmLayout> layout = ParseWaveHeader(bytes, bytes.size());
    ASSERT_TRUE(layout) << layout.status();
    EXPECT_EQ(layout->dataOffset, bytes.size() - 8);
    EXPECT_EQ(layout->packets, 4u);
}

} // namespace
} // namespace vell::media
