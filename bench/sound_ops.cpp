// Runs one sound operation of the library on files, for the sound benchmark (sound_bench.py):
//   sound_ops extract IN START END | append A B | mix A B | fade IN SECONDS | amplify IN FACTOR |
//             normalize IN | create SECONDS | convert IN OUT FORMAT
// Results go to the temporary-items folder ($TMPDIR); the path of the result is printed, and the
// operation's own time on the standard error stream.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_ops.h"
#include "media/framework/settings_text.h"
#include "media/sound/amplify.h"
#include "media/sound/fade.h"
#include "media/sound/sound_edit.h"
#include "media/sound/sound_formats.h"
#include "media/sound/tone.h"

namespace {

using namespace vell;

sound::MovieHolder Open(const char* path) {
    return sound::MovieHolder(bench::OpenMovieOrExit(path));
}

int32_t Fixed(const char* seconds) {
    return media::ToFixed(std::strtod(seconds, nullptr));
}

int Report(const Result<std::string>& result) {
    if (!result) {
        std::fprintf(stderr, "failed: %d %s\n", result.code(), result.status().message().c_str());
        return 1;
    }
    std::printf("%s\n", result->c_str());
    return 0;
}

} // namespace

int Run(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "extract" && argc == 5)
        return Report(sound::ExtractSound(Open(argv[2]).movie(), Fixed(argv[3]), Fixed(argv[4])));
    if (op == "append" && argc == 4)
        return Report(sound::AppendSounds(Open(argv[2]).movie(), Open(argv[3]).movie()));
    if (op == "mix" && argc == 4)
        return Report(sound::MixSounds(Open(argv[2]).movie(), Open(argv[3]).movie()));
    if (op == "fade" && argc == 4) {
        sound::MovieHolder holder = Open(argv[2]);
        return Report(sound::FadeSound(holder, {Fixed(argv[3]), true, 0, true, 1, true}));
    }
    if (op == "amplify" && argc == 4) {
        sound::MovieHolder holder = Open(argv[2]);
        return Report(sound::AmplifySound(holder, std::strtod(argv[3], nullptr), 1));
    }
    if (op == "normalize" && argc == 3) {
        sound::MovieHolder holder = Open(argv[2]);
        return Report(sound::AmplifySound(holder, -1, sound::kNormalize));
    }
    if (op == "create" && argc == 3) {
        Result<media::Bytes> resource =
            sound::CreateToneSoundResource(sound::kWaveSine, Fixed(argv[2]), *sound::NoteToFrequency("A4"));
        if (!resource)
            return Report(resource.status());
        std::printf("%zu bytes\n", resource->size());
        return 0;
    }
    if (op == "convert" && argc == 5) {
        media::ExportSettings settings;
        return Report(sound::ConvertSound(Open(argv[2]).movie(), argv[3], argv[4],
                                          *media::MakeSettingsText(settings.ToAtoms())));
    }
    std::fprintf(stderr, "usage: see the head of sound_ops.cpp\n");
    return 2;
}

int main(int argc, char** argv) {
    return vell::bench::TimedOperation([&] { return Run(argc, argv); });
}
