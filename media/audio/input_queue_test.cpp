/*
 * Tests the input queue with file and tone inputs on the virtual and real clocks. Recording
 * collects what is delivered and puts each buffer straight back into the queue, and MakeQueue
 * allocates and enqueues the buffers before Start. The cases check a byte-exact recording of a
 * file and its end, the sample encoding for each width and byte order, pacing and pausing on the
 * real clock, a flush that ends despite a slow owner, no recording without buffers, and the errors
 * for refused formats, buffers, devices and states.
 */
#include "media/audio/input_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "base/byte_order.h"
#include "media/testing/media_fixtures.h"

namespace vell::audio {
namespace {

using vell::testing::MediaFolder;

AudioStreamDescription Pcm(double rate, uint32_t channels, uint32_t bits, uint32_t flags) {
    AudioStreamDescription d;
    d.sampleRate = rate;
    d.formatID = kLinearPCMFormat;
    d.formatFlags = flags;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = bits;
    (void)CompleteStreamDescription(d);
    return d;
}

// Signed packed little-endian integers; kBig adds only the big-endian flag.
constexpr uint32_t kLittle = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
constexpr uint32_t kBig = kLittle | kFormatFlagIsBigEndian;

// What a queue delivered, and how: every delivered buffer goes back into the queue.
struct Recording {
    // The callback runs on the queue's thread or a flushing thread while the test reads Packets,
    // so every field below is guarded.
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    uint64_t packets = 0;
    std::vector<uint32_t> bufferPackets;
    std::chrono::milliseconds delay{0}; // how long the owner takes with each buffer

    InputQueue::Callback Callback() {
        return [this](InputQueue& queue, InputQueue::Buffer& buffer) {
            // The sleep comes before anything is recorded, imitating a slow owner.
            std::this_thread::sleep_for(delay);
            {
                std::lock_guard lock(mutex);
                bytes.insert(bytes.end(), buffer.data.begin(), buffer.data.begin() + buffer.byteSize);
                packets += buffer.packetCount;
                bufferPackets.push_back(buffer.packetCount);
            }
            // Re-enqueueing from inside the callback works because the queue releases mutex_
            // before calling back; three buffers can then carry an input of any length.
            EXPECT_TRUE(queue.Enqueue(&buffer));
        };
    }
    uint64_t Packets() {
        std::lock_guard lock(mutex);
        return packets;
    }
};

std::unique_ptr<InputQueue> MakeQueue(const AudioStreamDescription& format, Recording& recording,
                                      const DeviceSettings& settings, platform::corefoundation::Clock& clock,
                                      uint32_t bufferBytes, int buffers = 3) {
    auto queue = InputQueue::Create(format, recording.Callback(), settings, clock);
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function with a value;
    // buffers of 0 leaves the queue with nothing queued.
    EXPECT_TRUE(queue) << queue.status();
    for (int i = 0; i < buffers; ++i) {
        auto buffer = (*queue)->AllocateBuffer(bufferBytes);
        EXPECT_TRUE(buffer);
        EXPECT_TRUE((*queue)->Enqueue(*buffer));
    }
    return std::move(*queue);
}

DeviceSettings FileInput(const std::string& path) {
    DeviceSettings settings;
    settings.input = DeviceSettings::Input::kFile;
    settings.inputFile = path;
    return settings;
}

TEST(InputQueue, RecordsAFileInputByteForByteAndNotesItsEnd) {
    MediaFolder folder;
    const std::string input =
        vell::testing::MakeSox(folder, "in.wav", "-r 44100 -b 16 -c 2", "sine 440 sine 660", 1.3);
    platform::corefoundation::VirtualClock clock;
    Recording recording;
    // 40000-byte buffers of 4-byte frames hold 10000 frames each, and 1.3 s at 44100 Hz is 57330
    // frames.
    auto queue = MakeQueue(Pcm(44100, 2, 16, kLittle), recording, FileInput(input), clock, 4 * 10000);
    ASSERT_TRUE(queue->Start());
    // On the virtual clock the flush lets the whole input run through first.
    ASSERT_TRUE(queue->Flush());
    EXPECT_TRUE(queue->InputEnded());
    EXPECT_TRUE(queue->IsRunning()) << "an ended input still runs until it is stopped";
    ASSERT_TRUE(queue->Stop());
    EXPECT_FALSE(queue->IsRunning());

    const std::vector<uint8_t> expected = vell::testing::ReadFile(input);
    ASSERT_GT(expected.size(), 44u);
    // The recording should equal the file's bytes past its first 44, the canonical WAVE header.
    EXPECT_EQ(recording.bytes, std::vector<uint8_t>(expected.begin() + 44, expected.end()));
    // Full buffers, and the rest of the input in the last one.
    ASSERT_EQ(recording.bufferPackets.size(), 6u);
    EXPECT_EQ(recording.bufferPackets[0], 10000u);
    EXPECT_EQ(recording.bufferPackets[5], 57330u - 50000u);
}

struct EncodingCase {
    uint32_t bits;
    uint32_t flags;
    // The bytes of the sample 0x1234 and of -2 (0xFFFE).
    std::vector<uint8_t> positive;
    std::vector<uint8_t> negative;
};

TEST(InputQueue, EncodesTheDeviceSamplesInTheQueueFormat) {
    MediaFolder folder;
    const std::string input = folder / "two.raw.wav";
    // Two mono samples: 0x1234 and -2.
    vell::testing::WriteFile(folder / "two.raw", {0x34, 0x12, 0xFE, 0xFF});
    vell::testing::RunTool("sox -t raw -r 8000 -b 16 -e signed -c 1 -L '" + folder / "two.raw" + "' '" +
                           input + "'");
    const EncodingCase cases[] = {
        {16, kLittle, {0x34, 0x12}, {0xFE, 0xFF}},
        {16, kBig, {0x12, 0x34}, {0xFF, 0xFE}},
        {24, kLittle, {0x00, 0x34, 0x12}, {0x00, 0xFE, 0xFF}},
        {24, kBig, {0x12, 0x34, 0x00}, {0xFF, 0xFE, 0x00}},
        {32, kBig, {0x12, 0x34, 0x00, 0x00}, {0xFF, 0xFE, 0x00, 0x00}},
        {32, kLittle, {0x00, 0x00, 0x34, 0x12}, {0x00, 0x00, 0xFE, 0xFF}},
        // 8 bits round to the nearest: -2 becomes 0.
        {8, kFormatFlagIsPacked, {0x12 + 128}, {0x80}}, // unsigned
        {8, kBig, {0x12}, {0x00}},                      // signed
    };
    for (const EncodingCase& c : cases) {
        platform::corefoundation::VirtualClock clock;
        Recording recording;
        // 64 bytes hold 16 frames even at 32 bits, so both samples arrive in one buffer before the
        // short read ends the input.
        auto queue = MakeQueue(Pcm(8000, 1, c.bits, c.flags), recording, FileInput(input), clock, 64);
        ASSERT_TRUE(queue->Start());
        ASSERT_TRUE(queue->Flush());
        ASSERT_TRUE(queue->Stop());
        std::vector<uint8_t> expected = c.positive;
        expected.insert(expected.end(), c.negative.begin(), c.negative.end());
        EXPECT_EQ(recording.bytes, expected) << c.bits << " bits, flags " << c.flags;
    }
}

TEST(InputQueue, DeliversWhatTheClockSaysWasRecordedAndNothingWhilePaused) {
    DeviceSettings settings;
    settings.input = DeviceSettings::Input::kTone;
    Recording recording;
    // Buffers of 10 ms: most of the recording arrives before the flush.
    auto queue =
        MakeQueue(Pcm(8000, 1, 16, kLittle), recording, settings, platform::corefoundation::RealClock(), 160);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ASSERT_TRUE(queue->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(queue->Pause());
    const auto paused = Clock::now();
    // Pause returns only after a delivery in progress, so this count can no longer change while
    // paused.
    const uint64_t atPause = recording.Packets();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(recording.Packets(), atPause) << "nothing is delivered while paused";
    const auto resumed = Clock::now();
    ASSERT_TRUE(queue->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(queue->Flush());
    const auto flushed = Clock::now();
    ASSERT_TRUE(queue->Stop());

    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // At least the 200 ms it ran, at most the time it was not paused.
    EXPECT_GE(recording.Packets(), uint64_t(0.2 * 8000));
    // The upper bound is the running time less the pause, as frames; the extra one allows for
    // truncation.
    EXPECT_LE(recording.Packets(), uint64_t(seconds(flushed - start - (resumed - paused)) * 8000) + 1);
    // A tone input is endless, so it never ends.
    EXPECT_FALSE(queue->InputEnded());
}

TEST(InputQueue, FlushOfAnEndlessInputEndsThoughEachDeliveryTakesLongerThanAFrame) {
    DeviceSettings settings;
    settings.input = DeviceSettings::Input::kTone;
    Recording recording;
    // A slow owner (a loaded disk): 2 ms for each buffer of 10 ms, while a frame lasts 125 µs.
    recording.delay = std::chrono::milliseconds(2);
    auto queue =
        MakeQueue(Pcm(8000, 1, 16, kLittle), recording, settings, platform::corefoundation::RealClock(), 160);
    ASSERT_TRUE(queue->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // On another thread, so a flush that kept chasing the clock can be timed out after 10 s
    // instead of hanging the test.
    std::future<vell::Status> flushed = std::async(std::launch::async, [&] { return queue->Flush(); });
    const bool ended = flushed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ASSERT_TRUE(queue->Stop()); // ends a flush that did not end by itself
    EXPECT_TRUE(ended) << "the flush kept delivering what came due while it delivered";
    EXPECT_TRUE(flushed.get());
    // 50 ms at 8000 Hz is 400 frames, all recorded before the flush began.
    EXPECT_GE(recording.Packets(), uint64_t(0.05 * 8000))
        << "what was recorded before the flush is delivered";
}

TEST(InputQueue, RecordsNothingWithoutAQueuedBuffer) {
    MediaFolder folder;
    const std::string input = vell::testing::MakeSox(folder, "in.wav", "-r 8000 -b 16 -c 1", "sine 440", 0.5);
    platform::corefoundation::VirtualClock clock;
    Recording recording;
    // A count of 0 leaves no buffer queued.
    auto queue = MakeQueue(Pcm(8000, 1, 16, kLittle), recording, FileInput(input), clock, 800, 0);
    ASSERT_TRUE(queue->Start());
    // With nothing queued and nothing in flight, Flush's wait on the virtual clock is satisfied at
    // once.
    ASSERT_TRUE(queue->Flush()); // does not wait for buffers that never come
    EXPECT_EQ(recording.Packets(), 0u);
    // The file is never read, so its end is never seen.
    EXPECT_FALSE(queue->InputEnded());
}

TEST(InputQueue, RefusesWhatItCannotDo) {
    DeviceSettings settings;
    platform::corefoundation::VirtualClock clock;
    const InputQueue::Callback none = [](InputQueue&, InputQueue::Buffer&) {};
    AudioStreamDescription floating = Pcm(44100, 2, 32, kLittle | kFormatFlagIsFloat);
    AudioStreamDescription ima4 = Pcm(44100, 2, 16, 0);
    ima4.formatID = kAppleIMA4Format;
    for (const AudioStreamDescription& format :
         {floating, ima4, Pcm(44100, 3, 16, kLittle), Pcm(0, 1, 16, kLittle)})
        EXPECT_EQ(InputQueue::Create(format, none, settings, clock).code(), vell::err::kBadSoundFormat);

    auto queue = InputQueue::Create(Pcm(44100, 2, 16, kLittle), none, settings, clock);
    ASSERT_TRUE(queue);
    // 3 bytes are less than one packet of 4 bytes (2 channels of 16 bits).
    EXPECT_EQ((*queue)->AllocateBuffer(3).code(), vell::err::kParamError);
    InputQueue::Buffer stranger;
    // A buffer this queue did not allocate is refused.
    EXPECT_EQ((*queue)->Enqueue(&stranger).code(), vell::err::kParamError);
    // A UID missing from the settings' device list is refused.
    EXPECT_EQ((*queue)->SetCurrentDevice("hw:0").code(), vell::err::kParamError);
    EXPECT_TRUE((*queue)->SetCurrentDevice("vellarion:tone"));
    EXPECT_EQ((*queue)->Pause().code(), vell::err::kWrongInternalState);
    ASSERT_TRUE((*queue)->Start());
    ASSERT_TRUE((*queue)->Stop());
    // Stop is final: Start is refused afterwards.
    EXPECT_EQ((*queue)->Start().code(), vell::err::kWrongInternalState);

    // A file input that cannot be opened fails the start.
    auto broken = InputQueue::Create(Pcm(44100, 2, 16, kLittle), none, FileInput("/no/such.wav"), clock);
    ASSERT_TRUE(broken);
    // Opening the device fails, so started_ stays false and the queue never runs.
    EXPECT_FALSE((*broken)->Start());
    EXPECT_FALSE((*broken)->IsRunning());
}

} // namespace
} // namespace vell::audio
