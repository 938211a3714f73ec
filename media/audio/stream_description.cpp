/*
 * Fills in the packet layout of an audio stream description from its format identifier. Linear PCM
 * is worked out from the channel count and bit depth. Other formats are looked up in a table of
 * per-channel sizes, which are then multiplied by the channel count. A format found by neither
 * path leaves the description untouched and answers the bad-format code.
 */
#include "media/audio/stream_description.h"

#include "base/error_codes.h"

namespace vell::audio {

namespace err = vell::err;

namespace {

// Per-format packet sizes stored per channel, so that CompleteStreamDescription can scale them to
// any channel count.
struct PacketLayout {
    vell::FourCC format;
    uint32_t framesPerPacket;
    // Bytes per packet and per frame for each channel; 0 where the size is not fixed.
    uint32_t packetBytesPerChannel;
    uint32_t frameBytesPerChannel;
    // The bits of one encoded sample; 0 for a compressed format.
    uint32_t bitsPerChannel;
};

constexpr PacketLayout kPacketLayouts[] = {
    {kALawFormat, 1, 1, 1, 8},        //
    {kULawFormat, 1, 1, 1, 8},        //
    {kAppleIMA4Format, 64, 34, 0, 0}, //
    {kMPEG4AACFormat, 1024, 0, 0, 0}, //
    {kAppleLosslessFormat, 4096, 0, 0, 0},
};

} // namespace

vell::Status CompleteStreamDescription(AudioStreamDescription& description) {
    const uint32_t channels = description.channelsPerFrame;
    if (description.formatID == kLinearPCMFormat) {
        // Bits are divided by 8 before multiplying, so 2 channels of 16 bits give 2 * 2 = 4 bytes,
        // and a depth such as 12 bits counts as 1 byte.
        const uint32_t frameBytes = channels * (description.bitsPerChannel / 8);
        description.bytesPerPacket = frameBytes;
        description.bytesPerFrame = frameBytes;
        description.framesPerPacket = 1;
        return err::kNoError;
    }
    for (const PacketLayout& layout : kPacketLayouts) {
        if (layout.format != description.formatID)
            continue;
        description.framesPerPacket = layout.framesPerPacket;
        // IMA4 in stereo gives 34 * 2 = 68 bytes per packet and 0 bytes per frame; variable-size
        // formats stay 0 whatever the channel count.
        description.bytesPerPacket = layout.packetBytesPerChannel * channels;
        description.bytesPerFrame = layout.frameBytesPerChannel * channels;
        // Overwrites the caller's bit depth, setting it to 0 for the compressed formats.
        description.bitsPerChannel = layout.bitsPerChannel;
        return err::kNoError;
    }
    return err::kBadSoundFormat;
}

} // namespace vell::audio
