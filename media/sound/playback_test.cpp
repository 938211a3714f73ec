/*
 * Tests foreground and pooled playback against a capture device. A global environment sends the
 * audio output to a WAVE capture file and sets the device clock to virtual time. The main run loop
 * follows that clock. Each test records the device's emitted frame count before playing, then
 * compares that count and the decoded capture from that frame on with the source.
 */
#include "media/sound/playback.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"
#include "platform/corefoundation/run_loop.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

// Every playback of this program goes to one capture file on the virtual clock.
std::string CapturePath() {
    // The process id makes the capture file per process, so separate test programs do not write
    // into the same file.
    static const std::string path = "/tmp/vellsound-capture-" + std::to_string(getpid()) + ".wav";
    return path;
}

class CaptureEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Global environments are set up before any test runs, so these variables are in place
        // before a test first opens the shared device.
        setenv("VELLARION_AUDIO_OUTPUT", ("capture:" + CapturePath()).c_str(), 1);
        setenv("VELLARION_AUDIO_CLOCK", "virtual", 1);
        // Timers on the main run loop, the pool's included, then run on the same virtual clock as
        // playback.
        platform::corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
    }
    void TearDown() override { unlink(CapturePath().c_str()); }
};

[[maybe_unused]] ::testing::Environment* const kCapture =
    ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);

audio::OutputDevice& Device() {
    return **audio::SharedOutputDevice();
}

// What the device handed on from frame `from` (interleaved stereo).
std::vector<int16_t> CapturedSince(uint64_t from) {
    std::vector<int16_t> all = testing::DecodeWithFfmpeg(CapturePath());
    // Each stereo frame is two int16 values. A start past the end of the capture gives an empty
    // vector rather than reading beyond it.
    return std::vector<int16_t>(all.begin() + std::ptrdiff_t(std::min<size_t>(all.size(), from * 2)),
                                all.end());
}

MovieHolder Load(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path;
    return MovieHolder(std::move(*movie));
}

TEST(Playback, ForegroundPlaysExactlyTheRequestedSlice) {
    MediaFolder folder;
    const std::string source = testing::MakeFfmpeg(folder, "two.wav", "sine=frequency=440:sample_rate=44100",
                                                   2, "-af 'pan=stereo|c0=c0|c1=-0.5*c0' -c:a pcm_s16le");
    MovieHolder holder = Load(source);
    // Start after the end: the two are swapped.
    ASSERT_TRUE(PreparePlayback(holder, 3 << 15, 1 << 15));
    const uint64_t before = Device().FramesEmitted();
    int started = 0;
    ASSERT_TRUE(PlaySynchronously(
        std::move(holder), [] { return false; }, [&] { ++started; }));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Device().FramesEmitted() - before, 44100u);
    const std::vector<int16_t> played = CapturedSince(before);
    const std::vector<int16_t> all = testing::DecodeWithFfmpeg(source);
    ASSERT_EQ(played.size(), 2u * 44100);
    // The capture must equal the source from frame 22050 (index 2 * 22050), because volume 1.0 and
    // balance 0 leave the samples unscaled.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), all.begin() + 2 * 22050));
}

TEST(Playback, AStopRequestEndsItWithCancel) {
    MediaFolder folder;
    MovieHolder holder = Load(testing::MakeSox(folder, "long.wav", "-b 16 -c 2 -r 44100", "sine 300", 5));
    ASSERT_TRUE(PreparePlayback(holder, 0, kPlayToEnd));
    int checks = 0;
    const uint64_t before = Device().FramesEmitted();
    // The fourth check answers true, so only three tasks ran, each feeding at most a wait plus a
    // 0.25 s lead.
    EXPECT_EQ(PlaySynchronously(
                  std::move(holder), [&] { return ++checks > 3; }, nullptr)
                  .code(),
              err::kUserCanceled);
    // It stopped long before the end.
    EXPECT_LT(Device().FramesEmitted() - before, 2u * 44100);
}

TEST(Playback, PicturesAreTurnedOffAndAStartBeyondTheEndPlaysNothing) {
    MediaFolder folder;
    MovieHolder holder = Load(testing::MakeSox(folder, "short.wav", "-b 16 -c 2 -r 44100", "sine 300", 1));
    media::Track& picture = holder.movie().NewTrack(media::kVideoMediaType, 600);
    picture.enabled = true;
    // 5 << 16 is 5 s, past the 1 s sound, so the start is capped at the duration and the copied
    // range is empty.
    ASSERT_TRUE(PreparePlayback(holder, 5 << 16, kPlayToEnd));
    for (const media::Track& track : holder.movie().tracks)
        EXPECT_EQ(track.enabled, !track.IsVisual());
    EXPECT_EQ(holder.movie().Duration(), 0);
    const uint64_t before = Device().FramesEmitted();
    EXPECT_TRUE(PlaySynchronously(
        std::move(holder), [] { return false; }, nullptr));
    // With duration 0 the renderer has nothing to give, so the first Task finishes the player
    // without feeding the device.
    EXPECT_EQ(Device().FramesEmitted(), before);
}

TEST(MediaPool, TwoBackgroundSoundsPlayTogetherUntilBothAreDone) {
    MediaFolder folder;
    MediaPool& pool = GetMediaPool();
    // The pool is shared by every test in the process, so its volume is set back to 1.0 at the
    // end.
    ASSERT_TRUE(pool.ApplySetting(0, 0.5f, PoolSetting::kVolume));
    MovieHolder one =
        Load(testing::MakeFfmpeg(folder, "one.wav", "aevalsrc=0.5:s=44100", 1, "-c:a pcm_s16le"));
    MovieHolder two =
        Load(testing::MakeFfmpeg(folder, "two.wav", "aevalsrc=0.25:s=44100", 2, "-c:a pcm_s16le"));
    ASSERT_TRUE(PreparePlayback(one, 0, kPlayToEnd));
    ASSERT_TRUE(PreparePlayback(two, 0, kPlayToEnd));
    const uint64_t before = Device().FramesEmitted();
    ASSERT_TRUE(pool.Play(std::move(one)));
    ASSERT_TRUE(pool.Play(std::move(two)));
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_TRUE(pool.TimerInstalled());
    EXPECT_TRUE(pool.IsPlaying(0));
    // New playbacks start at the default volume; the pool's timer runs until the pool is empty.
    EXPECT_EQ(pool.GetSetting(pool.Numbers().front(), PoolSetting::kVolume), 0.5f);
    // This runs the main loop for up to 60 s of virtual time. kFinished means no sources were
    // left, which happens once the pool has removed its timer after both sounds ended.
    EXPECT_EQ(platform::corefoundation::RunLoop::Main().RunInMode(
                  platform::corefoundation::kRunLoopDefaultMode, 60),
              platform::corefoundation::RunLoopResult::kFinished);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_FALSE(pool.TimerInstalled());
    const std::vector<int16_t> played = CapturedSince(before);
    // The mix lasts as long as the longer sound: 2 s of stereo frames.
    ASSERT_EQ(played.size(), 2u * 2 * 44100);
    // At frame 1000 both sounds play, (16384 + 8192) at half volume. At frame 60000 only the 2 s
    // sound is left, 8192 at half volume.
    EXPECT_EQ(played[2 * 1000], (16384 + 8192) / 2);
    EXPECT_EQ(played[2 * 60000], 8192 / 2);
    ASSERT_TRUE(pool.ApplySetting(0, 1.0f, PoolSetting::kVolume));
}

TEST(MediaPool, PauseResumeTogglesEachPlayerAndStopAllEmptiesThePool) {
    MediaFolder folder;
    MediaPool& pool = GetMediaPool();
    const std::string path = testing::MakeSox(folder, "s.wav", "-b 16 -c 2 -r 44100", "sine 300", 3);
    MovieHolder a = Load(path);
    MovieHolder b = Load(path);
    ASSERT_TRUE(pool.Play(std::move(a)));
    ASSERT_TRUE(pool.Play(std::move(b)));
    const std::vector<uint64_t> numbers = pool.Numbers();
    // Pause/resume with one number toggles only that player. With 0 it toggles every player, so
    // the paused one plays again and the playing one pauses.
    ASSERT_TRUE(pool.ForEachMovie(numbers[0], PoolAction::kPauseResume));
    EXPECT_FALSE(pool.IsPlaying(numbers[0]));
    EXPECT_TRUE(pool.IsPlaying(numbers[1]));
    ASSERT_TRUE(pool.ForEachMovie(0, PoolAction::kPauseResume));
    EXPECT_TRUE(pool.IsPlaying(numbers[0]));
    EXPECT_FALSE(pool.IsPlaying(numbers[1]));
    // A non-zero rate sets a stopped player playing, so the paused second player plays again at
    // 2.0.
    ASSERT_TRUE(pool.ApplySetting(numbers[1], 2.0f, PoolSetting::kRate));
    EXPECT_TRUE(pool.IsPlaying(numbers[1]));
    EXPECT_EQ(pool.GetSetting(numbers[1], PoolSetting::kRate), 2.0f);
    // An unknown number gives 0.
    EXPECT_EQ(pool.GetSetting(12345, PoolSetting::kRate), 0.0f);
    pool.StopAll();
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_FALSE(pool.IsPlaying(0));
    // StopAll on an already empty pool is expected to be harmless. The short run of the loop
    // afterwards gives Idle the chance to remove the timer.
    pool.StopAll();
    platform::corefoundation::RunLoop::Main().RunInMode(platform::corefoundation::kRunLoopDefaultMode, 1);
    EXPECT_FALSE(pool.TimerInstalled());
}

TEST(MediaPool, VolumeValuesAsEightDotEight) {
    EXPECT_EQ(MediaPool::VolumeFromValue(1.0f), 256);
    // 0.456 x 256 = 116.7, truncated to 116.
    EXPECT_EQ(MediaPool::VolumeFromValue(0.456f), 116);
    EXPECT_EQ(MediaPool::VolumeFromValue(200.0f), 32512);
    // 127 is the upper limit and 200 lies beyond it; both give 127 x 256 = 32512.
    EXPECT_EQ(MediaPool::VolumeFromValue(127.0f), 32512);
    EXPECT_EQ(MediaPool::VolumeFromValue(-200.0f), -32768);
    // -1 is in range and gives -256; -200 is below -128 and gives -32768.
    EXPECT_EQ(MediaPool::VolumeFromValue(-1.0f), -256);
}

} // namespace
} // namespace vell::sound
