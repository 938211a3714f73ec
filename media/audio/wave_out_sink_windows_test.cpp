// The waveOut output. Under Wine the device is Wine's ALSA driver; the test's ALSA configuration makes its
// default device a file of every frame it was given (VELL_TEST_WAVE_OUT_RECEIVED names that file), so that
// what reached the device can be compared with what was written. ALSA's file device plays as fast as it
// is fed, so the time the playing takes is not checked here. When the program falls behind (a loaded
// machine), Wine's mixer feeds the device silence meanwhile: whole frames of zeros between ours.
#include "media/audio/wave_out_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <windows.h>
// windows.h first: mmsystem.h builds on its types.
#include <mmsystem.h>

#include "media/audio/audio_device.h"

namespace vell::audio {
namespace {

// Whether the device received the written samples whole and in order, with nothing between them but the
// silence of whole zero frames.
bool ReceivedInOrderWithSilence(const std::vector<int16_t>& written, const std::vector<int16_t>& received) {
    const auto isSilence = [&](size_t at) {
        return std::all_of(received.begin() + at, received.begin() + at + kOutputChannels,
                           [](int16_t sample) { return sample == 0; });
    };
    size_t next = 0;
    for (size_t at = 0; at + kOutputChannels <= received.size(); at += kOutputChannels) {
        if (next < written.size() &&
            std::equal(written.begin() + next, written.begin() + next + kOutputChannels,
                       received.begin() + at)) {
            next += kOutputChannels;
        } else if (!isSilence(at)) {
            return false;
        }
    }
    return next == written.size() && received.size() % kOutputChannels == 0;
}

TEST(WaveOutSinkCheck, SilenceBetweenFramesIsAllowedAndAnythingElseIsNot) {
    const std::vector<int16_t> written{1, 2, 3, 4, 5, 6};
    const struct {
        std::vector<int16_t> received;
        bool accepted;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, true},
        {{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 5, 6, 0, 0}, true},
        {{1, 2, 5, 6, 3, 4}, false},       // out of order
        {{1, 2, 3, 4}, false},             // a frame lost
        {{1, 2, 0, 9, 3, 4, 5, 6}, false}, // something other than silence between
        {{1, 2, 3, 4, 5, 6, 0}, false},    // half a frame
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceivedInOrderWithSilence(written, c.received), c.accepted)
            << ::testing::PrintToString(c.received);
}

TEST(WaveOutSink, AMissingDeviceIsACleanError) {
    const uint32_t missing = waveOutGetNumDevs() + 7;
    auto sink = WaveOutSink::Open(missing);
    ASSERT_FALSE(sink);
    EXPECT_EQ(sink.code(), vell::err::kNoSoundHardware);
    EXPECT_NE(sink.status().message().find(std::to_string(missing)), std::string::npos)
        << sink.status().message();
}

// Writes of every size (single frames, odd counts, more than the device may hold at once) reach the
// device whole and in order, and closing plays out what is queued.
TEST(WaveOutSink, EveryFrameReachesTheDeviceInOrder) {
    const wchar_t* received = _wgetenv(L"VELL_TEST_WAVE_OUT_RECEIVED");
    if (!received)
        GTEST_SKIP() << "VELL_TEST_WAVE_OUT_RECEIVED names no file that a device writes what it plays to";
    const std::filesystem::path receivedPath(received);
    std::filesystem::remove(receivedPath);

    std::vector<int16_t> written;
    {
        auto sink = WaveOutSink::Open(std::nullopt);
        ASSERT_TRUE(sink) << sink.status().message();
        for (const size_t frames : {1u, 3u, 2205u, 5001u, 44100u, 2u}) {
            std::vector<int16_t> samples(frames * kOutputChannels);
            for (int16_t& sample : samples)
                sample = int16_t(written.size() + size_t(&sample - samples.data()) * 37);
            ASSERT_TRUE((*sink)->Write(samples));
            written.insert(written.end(), samples.begin(), samples.end());
        }
    }
    std::ifstream file(receivedPath, std::ios::binary);
    ASSERT_TRUE(file) << "nothing reached the device";
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size() % sizeof(int16_t), 0u);
    std::vector<int16_t> got(bytes.size() / sizeof(int16_t));
    std::memcpy(got.data(), bytes.data(), bytes.size());
    EXPECT_TRUE(ReceivedInOrderWithSilence(written, got))
        << got.size() << " samples received for " << written.size() << " written";
}

} // namespace
} // namespace vell::audio
