// Records the input device into a file until the input's end, for the recording benchmark
// (recording_bench.py): record_ops OUT [CONFIGURATION]. The input is the device layer's
// (VELLARION_AUDIO_INPUT, e.g. "file:in.wav"); the clock should be the virtual one
// (VELLARION_AUDIO_CLOCK=virtual), so that a file input runs at full speed. The target is made when
// missing; the recording's own time (from its start to its end, without the recorder's set-up) goes to the
// standard error stream.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "files/paths/fs_ref.h"
#include "media/audio/audio_device.h"
#include "media/recording_functions/recording_engine.h"
#include "platform/corefoundation/run_loop.h"
#include "recording/engine_status.h"
#include "recording/recorder.h"

int main(int argc, char** argv) {
    using namespace vell;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: record_ops OUT [CONFIGURATION]\n");
        return 2;
    }
    std::ofstream(argv[1], std::ios::app).close();
    vell::platform::corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
    if (const int32_t started = recording::functions::StartRecordingEngine();
        !recording::Succeeded(started)) {
        std::fprintf(stderr, "no recorder: %d\n", started);
        return 1;
    }
    recording::RefPtr<recording::INewRecordingManager> recorder;
    int32_t status = recording::GetRecordingManager(recorder.Receive());
    if (recording::Succeeded(status) && argc == 3)
        status = recorder->SetConfiguration(argv[2]);
    const files::AliasRecord target{argv[1]};
    if (recording::Succeeded(status))
        status = recorder->SetTarget(&target);
    const auto start = std::chrono::steady_clock::now();
    if (recording::Succeeded(status))
        status = recorder->Record(true);
    const std::chrono::duration<double> recorded = std::chrono::steady_clock::now() - start;
    recorder.Reset();
    recording::functions::StopRecordingEngine();
    std::fprintf(stderr, "operation seconds: %.6f\n", recorded.count());
    if (!recording::Succeeded(status)) {
        std::fprintf(stderr, "recording failed: %d\n", status);
        return 1;
    }
    return 0;
}
