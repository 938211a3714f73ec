// Vell_CreateSound: a tone of a waveform, a length and a pitch, embedded in the result container as a
// 'snd ' stream of 8-bit mono 44100 Hz samples.
#include "core/handlers/parameters.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/framework/fixed_point.h"
#include "media/sound/step_status.h"
#include "media/sound/tone.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace vell::bodies::work {
namespace {

constexpr size_t kMaxWaveformNameBytes = 255;
constexpr char kDefaultNote[] = "A4";
constexpr char kGenerationFailed[] = "Error generating waveform.";

// The decimal number that the text holds, blanks around it allowed; none for anything else.
std::optional<double> ParseDecimal(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// Parameter 2: seconds above 0 as 16.16, at most 0x7FFFFFFF; a length that is 0 in 16.16 is refused.
Result<int32_t> ParseDuration(const std::string& text) {
    constexpr char kNotADuration[] = "Error converting parameter #2 to duration.";
    const std::optional<double> seconds = ParseDecimal(text);
    if (!seconds)
        return Status(err::kParamError, kNotADuration);
    const int32_t fixed = media::ToFixed(*seconds);
    if (*seconds <= 0 || fixed <= 0)
        return Status(err::kParamError);
    return fixed;
}

// Parameter 3: a note name, or else a decimal number of hertz, as 16.16 hertz. Hertz above the tone's
// rate are refused as the tone refuses them, before 16.16 (at most 32768 Hz) would saturate them.
Result<int32_t> ParseFrequency(const std::string& text) {
    constexpr char kNotAFrequency[] = "Error converting parameter #3 to frequency.";
    if (Result<int32_t> note = sound::NoteToFrequency(text))
        return note;
    const std::optional<double> hertz = ParseDecimal(text);
    if (!hertz)
        return Status(err::kParamError, kNotAFrequency);
    if (*hertz > sound::kToneRate)
        return sound::StepFailed(Status(err::kParamError, sound::kFrequencyOutOfRange), kGenerationFailed);
    return media::ToFixed(*hertz);
}

} // namespace

Status Vell_CreateSound(ContainerResult result, const std::string& name,
                        const std::optional<std::string>& durationText,
                        const std::optional<std::string>& frequencyText) {
    Result<uint16_t> waveform = sound::ParseWaveformName(name.substr(0, kMaxWaveformNameBytes));
    if (!waveform)
        return waveform.status();
    int32_t duration = media::kFixedOne;
    if (durationText) {
        Result<int32_t> given = ParseDuration(*durationText);
        if (!given)
            return given.status();
        duration = *given;
    }
    Result<int32_t> frequency =
        frequencyText ? ParseFrequency(*frequencyText) : sound::NoteToFrequency(kDefaultNote);
    if (!frequency)
        return frequencyText ? frequency.status()
                             : sound::StepFailed(frequency.status(), "Error getting frequency for a note.");
    Result<media::Bytes> resource = sound::CreateToneSoundResource(*waveform, duration, *frequency);
    if (!resource)
        return sound::StepFailed(resource.status(), kGenerationFailed);
    host::BinaryData container;
    if (const int16_t added = container.Add(host::QuadChar("snd "), *resource); added != kHostStatusNoError)
        return Status(added, "Could not set sound container.");
    host::DataRef(result.get()).SetBinaryData(container);
    return Status::Ok();
}

} // namespace vell::bodies::work
