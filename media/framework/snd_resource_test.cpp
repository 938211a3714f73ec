/*
 * Tests the 'snd ' resource reader. Big-endian resources are built by hand and swapped to native
 * order, then the checks cover the parsed sound, the in-memory movie and its rendered samples.
 * Hostile counts and offsets must either fail with kBadSoundFormat or be clamped to the bytes the
 * resource holds. StandardResource starts from MakeSndResource and rewrites its claimed length;
 * ExtendedResource writes a format-2 head and a 64-byte extended header itself. Every test swaps
 * before it parses, because ParseSndResource reads native order only.
 */
#include "media/framework/snd_resource.h"

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "media/framework/renderer.h"

namespace vell::media {
namespace {

// A big-endian format-1 resource with one modifier, one buffer command and a sound header at 20.
Bytes StandardResource(std::vector<uint8_t> samples, uint32_t claimedLength) {
    // 22050u << 16 is 22050 Hz in the 16.16 fixed-point form the rate argument takes.
    Bytes r = MakeSndResource(samples, 22050u << 16);
    // Overwrites the 32-bit field at offset 4 of the sound header, so a case can claim more or
    // fewer samples than are stored.
    StoreBigEndian<uint32_t>(&r[20 + 4], claimedLength);
    return r;
}

// An extended header (encoding 0xFF) of 16-bit stereo, big-endian, after a format-2 head.
Bytes ExtendedResource(uint32_t frames, size_t dataBytes) {
    // The 14-byte format-2 head holds the format, a reference count, a command count and one
    // 8-byte command; the 64-byte header and then the data follow it.
    Bytes r(14 + 64 + dataBytes, 0);
    StoreBigEndian<uint16_t>(&r[0], 2);
    StoreBigEndian<uint16_t>(&r[2], 0);
    StoreBigEndian<uint16_t>(&r[4], 1);
    // The command's second parameter, at 10, holds the sound header's offset, 14.
    StoreBigEndian<uint16_t>(&r[6], 0x8051);
    StoreBigEndian<uint32_t>(&r[10], 14);
    uint8_t* h = &r[14];
    // Header fields by offset: 4 channels (2), 8 the 16.16 rate, 20 the encoding, 22 the frame
    // count, 48 the sample size (16 bits).
    StoreBigEndian<uint32_t>(h + 4, 2);
    StoreBigEndian<uint32_t>(h + 8, 44100u << 16);
    h[20] = kExtendedSoundHeader;
    StoreBigEndian<uint32_t>(h + 22, frames);
    StoreBigEndian<uint16_t>(h + 48, 16);
    // Data bytes count up from 0, so a read from the wrong place gives different values.
    for (size_t i = 0; i < dataBytes; ++i)
        r[14 + 64 + i] = uint8_t(i);
    return r;
}

// Unsigned 8-bit samples come out signed 16-bit: 128 gives 0, 255 gives 127*256, 0 gives -32768
// and 192 gives 64*256.
TEST(SndResource, StandardHeaderPlaysItsUnsignedSamples) {
    Bytes r = StandardResource({128, 255, 0, 192}, 4);
    ASSERT_TRUE(SwapSndResourceToNative(r));
    Result<Movie> movie = NewInMemorySoundMovie(r);
    ASSERT_TRUE(movie) << movie.status().message();
    EXPECT_EQ(movie->importerSubtype, FourCC("sfil"));
    const Media& media = *movie->tracks.front().media;
    EXPECT_EQ(media.timeScale, 22050);
    EXPECT_EQ(media.dataRefs.front().name, "inmemory.snd");
    EXPECT_EQ(media.dataRefs.front().mimeType, "audio/basic");
    // Renders mono at the resource's own rate, so each stored sample yields exactly one output
    // frame.
    Result<std::vector<int16_t>> frames = RenderAll(*movie, {22050, 1}, 0, movie->Duration());
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, (std::vector<int16_t>{0, 127 * 256, -32768, 64 * 256}));
}

// A second swap of a native-order resource changes nothing, and the parse finds the data just
// after the 14-byte head and the 64-byte header.
TEST(SndResource, NativeOrderIsReadWithoutSwapping) {
    Bytes big = ExtendedResource(3, 12);
    Bytes native = big;
    ASSERT_TRUE(SwapSndResourceToNative(native));
    EXPECT_FALSE(IsBigEndianSndResource(native));
    Bytes again = native;
    ASSERT_TRUE(SwapSndResourceToNative(again));
    EXPECT_EQ(again, native);
    Result<SndSound> sound = ParseSndResource(native);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->description.channels, 2);
    EXPECT_EQ(sound->description.sampleSize, 16);
    EXPECT_EQ(sound->frames, 3u);
    EXPECT_EQ(sound->dataOffset, 14u + 64);
}

// Each case is swapped and then parsed; when the swap fails, its status is the one that is
// checked.
TEST(SndResource, HostileCountsAndOffsetsStayInside) {
    struct Case {
        const char* what;
        Bytes resource;
        int32_t code;        // 0: parses
        uint64_t frames = 0; // when it parses
    };
    // In format 1 the modifier count is at 2, the command count at 10, the command word at 12 and
    // its offset parameter at 16.
    Bytes modifiers = StandardResource({1, 2, 3}, 3);
    StoreBigEndian<uint16_t>(&modifiers[2], 0xFFFF);
    Bytes commands = StandardResource({1, 2, 3}, 3);
    StoreBigEndian<uint16_t>(&commands[10], 5000);
    Bytes offset = StandardResource({1, 2, 3}, 3);
    StoreBigEndian<uint32_t>(&offset[16], 0xFFFFFFF0);
    Bytes noCommand = StandardResource({1, 2, 3}, 3);
    StoreBigEndian<uint16_t>(&noCommand[12], 0x0003);
    Bytes format3 = StandardResource({1}, 1);
    StoreBigEndian<uint16_t>(&format3[0], 3);
    Bytes encoding = StandardResource({1}, 1);
    // The encoding byte sits at offset 20 of the header, which starts at 20.
    encoding[20 + 20] = 0x42;
    Bytes mace5 = ExtendedResource(4, 16);
    mace5[14 + 20] = kCompressedSoundHeader;
    StoreBigEndian<uint32_t>(&mace5[14 + 4], 5);
    StoreBigEndian<uint16_t>(&mace5[14 + 56], 3);
    // Cutting the resource to 40 bytes ends it partway through the extended header, which runs
    // from 14 to 78.
    Bytes cut = ExtendedResource(1, 4);
    cut.resize(40);
    Bytes zeroRate = StandardResource({1}, 1);
    StoreBigEndian<uint32_t>(&zeroRate[20 + 8], 0);
    // Claimed frame counts are clamped to the stored data: 3 stored samples give 3 frames, and 10
    // bytes of 16-bit stereo (4 bytes a frame) give 2.
    const Case cases[] = {
        {"length beyond the data", StandardResource({1, 2, 3}, 1000000), 0, 3},
        {"length within", StandardResource({1, 2, 3}, 2), 0, 2},
        {"frames beyond the data", ExtendedResource(0xFFFFFFFF, 10), 0, 2},
        {"modifier count past the end", modifiers, err::kBadSoundFormat},
        {"command count past the end", commands, err::kBadSoundFormat},
        {"header offset past the end", offset, err::kBadSoundFormat},
        {"no sound command", noCommand, err::kBadSoundFormat},
        {"format 3", format3, err::kBadSoundFormat},
        {"unknown encoding", encoding, err::kBadSoundFormat},
        {"MACE with five channels", mace5, err::kBadSoundFormat},
        {"rate 0", zeroRate, err::kBadSoundFormat},
        {"empty", Bytes{}, err::kBadSoundFormat},
        {"one byte", Bytes{1}, err::kBadSoundFormat},
        {"extended header cut short", cut, err::kBadSoundFormat},
    };
    for (const Case& c : cases) {
        Bytes r = c.resource;
        Status swapped = SwapSndResourceToNative(r);
        // The parse runs only after a successful swap.
        Result<SndSound> sound = swapped ? ParseSndResource(r) : Result<SndSound>(swapped);
        EXPECT_EQ(sound.code(), c.code) << c.what;
        if (sound) {
            EXPECT_EQ(sound->frames, c.frames) << c.what;
        }
    }
}

} // namespace
} // namespace vell::media
