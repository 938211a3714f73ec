#include "media/sound/tone.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

#include "media/framework/snd_resource.h"
#include "media/framework/sound_formats.h"
#include "media/sound/sound_conversion.h"

namespace vell::sound {
namespace {

// The largest tone buffer made in memory (16-bit stereo: about 100 minutes at 44100 Hz).
constexpr uint64_t kMaxToneBytes = 1ull << 30;
constexpr int kNotes = 96;
constexpr int kA4Index = 45;

// 440 x 2^((i - 45) / 12) rounded to five significant digits, as 16.16.
const std::array<int32_t, kNotes>& NoteTable() {
    static const std::array<int32_t, kNotes> table = [] {
        std::array<int32_t, kNotes> t{};
        for (int i = 0; i < kNotes; ++i) {
            const double hz = 440.0 * std::pow(2.0, (i - kA4Index) / 12.0);
            const double unit = std::pow(10.0, std::floor(std::log10(hz)) - 4);
            t[size_t(i)] = media::ToFixed(std::round(hz / unit) * unit);
        }
        return t;
    }();
    return table;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

int16_t Generate(uint16_t waveform, uint64_t k, double rate, double frequency, double phase) {
    switch (waveform) {
    case kWaveSilence:
        return 0;
    case kWaveSquare: {
        const double position = frequency * double(k) / rate;
        return position - std::floor(position) > 0.5 ? 32767 : -32768;
    }
    case kWaveSawtooth: {
        const double period = rate / frequency;
        const auto whole = uint64_t(period);
        return int16_t(std::trunc((double(k % whole) / period - 0.5) * 65535));
    }
    default:
        return int16_t(
            std::trunc(32767 * std::sin(2 * std::numbers::pi * frequency * double(k) / rate + phase)));
    }
}

// The frames of a tone of 16-bit samples on `channels` channels after `oldSize` bytes of earlier tones,
// checked: refused when its frequency has no period or it would not fit in memory.
Result<uint64_t> ToneFrames(int32_t duration, double hz, double f, uint16_t channels, uint64_t oldSize) {
    // A frequency of 0 or above the rate has no period of a sample or more (the sawtooth would divide by 0).
    if (!(hz >= 1) || duration < 0 || !(f > 0) || f > hz)
        return Status(err::kParamError, kFrequencyOutOfRange);
    const auto frames = uint64_t(hz * media::FromFixed(duration));
    if (frames * 2 * channels + oldSize > kMaxToneBytes)
        return Status(err::kMemoryFull, "The tone is too long to be made.");
    return frames;
}

} // namespace

Result<uint16_t> ParseWaveformName(std::string_view name) {
    const std::string lower = Lower(name);
    if (lower == "sin" || lower == "sine")
        return uint16_t(kWaveSine);
    if (lower == "square" || lower == "rectangle")
        return uint16_t(kWaveSquare);
    if (lower == "saw" || lower == "sawtooth")
        return uint16_t(kWaveSawtooth);
    if (lower == "silence" || lower == "none")
        return uint16_t(kWaveSilence);
    if (lower == "noise")
        return uint16_t(kWaveNoise);
    return Status(err::kParamError);
}

Result<int32_t> NoteToFrequency(std::string_view note) {
    static constexpr int kOffsets[] = {9, 10, 0, 2, 4, 5, 7, 11}; // A B C D E F G H
    if (note.empty())
        return Status(err::kParamError);
    const int letter = std::toupper(static_cast<unsigned char>(note[0])) - 'A';
    if (letter < 0 || letter > 7)
        return Status(err::kParamError);
    int index = kOffsets[letter];
    size_t at = 1;
    if (at < note.size() && note[at] == '#')
        ++index, ++at;
    else if (at < note.size() && (note[at] == 'b' || note[at] == 'B'))
        --index, ++at;
    if (at >= note.size() || note[at] < '1' || note[at] > '8')
        return Status(err::kParamError);
    index += 12 * (note[at] - '1');
    if (index < 0 || index >= kNotes)
        return Status(err::kParamError);
    return NoteTable()[size_t(index)];
}

Status SynthesizeTone(int32_t duration, uint32_t rate, int32_t frequency, media::Media& media, uint16_t flags,
                      double* phase) {
    const double hz = rate / 65536.0;
    const double f = media::FromFixed(frequency);
    const uint16_t waveform = flags & 0x0F00;
    const uint16_t channels = (flags & 0x0F) != 0 ? 2 : 1;
    const std::shared_ptr<const media::Bytes> old =
        media.dataRefs.empty() ? nullptr : media.dataRefs.front().bytes;
    const uint64_t oldSize = old ? old->size() : 0;
    Result<uint64_t> counted = ToneFrames(duration, hz, f, channels, oldSize);
    if (!counted)
        return counted.status();
    const uint64_t frames = *counted;
    const uint64_t bytes = frames * 2 * channels;
    auto data = std::make_shared<media::Bytes>();
    data->reserve(size_t(oldSize + bytes));
    if (old)
        data->assign(old->begin(), old->end());
    // Each frame is appended as it is made, not written over a zero-filled buffer: a channel that does not
    // carry the tone is written silent.
    const double startPhase = phase ? *phase : 0;
    const bool carries[2] = {channels == 1 || (flags & 0x01) != 0, (flags & 0x02) != 0};
    for (uint64_t k = 0; k < frames; ++k) {
        const auto value =
            waveform == kWaveNoise ? uint16_t(0) : uint16_t(Generate(waveform, k, hz, f, startPhase));
        uint8_t frame[4];
        uint8_t* out = frame;
        for (uint16_t c = 0; c < channels; ++c, out += 2) {
            if (!carries[c]) {
                out[0] = out[1] = 0;
                continue;
            }
            if (waveform == kWaveNoise) {
                // Noise is the low 16 bits of rand() in the machine's own order.
                const auto noise = uint16_t(std::rand());
                std::memcpy(out, &noise, 2);
                continue;
            }
            out[0] = uint8_t(value >> 8);
            out[1] = uint8_t(value);
        }
        data->insert(data->end(), frame, out);
    }
    if (phase)
        *phase = std::fmod(startPhase + 2 * std::numbers::pi * f * double(frames) / hz, 2 * std::numbers::pi);
    if (media.dataRefs.empty())
        media.AddDataRef(media::DataRef::Memory(data));
    else
        media.dataRefs.front().bytes = data;
    media::SampleDescription d;
    d.format = media::kFormatTwos;
    d.channels = channels;
    d.sampleSize = 16;
    d.bitsPerChannel = 16;
    d.sampleRate = hz;
    d.formatFlags = media::kFormatFlagIsBigEndian | media::kFormatFlagIsSignedInteger;
    uint32_t description = uint32_t(media.descriptions.size());
    const media::SampleDescription* last = media.Description(description);
    if (!last || last->channels != channels || last->sampleRate != hz)
        description = media.AddDescription(d);
    media.samples.Append(media::SampleRun{oldSize, uint32_t(frames), 2u * channels, 1, description});
    return Status::Ok();
}

Result<media::Movie> CreateToneMovie(int32_t duration, int32_t frequency, uint16_t flags) {
    media::Movie movie;
    movie.timeScale = kToneRate;
    media::Track& track = movie.NewTrack(media::kSoundMediaType, kToneRate);
    VELL_RETURN_IF_ERROR(
        SynthesizeTone(duration, uint32_t(kToneRate) << 16, frequency, *track.media, flags, nullptr));
    track.InsertMedia(0, 0, track.media->Duration(), movie.timeScale);
    return movie;
}

Result<media::Movie> CreateChimeMovie(int32_t noteDuration, uint32_t rate, uint16_t flags, bool descending) {
    media::Movie movie;
    const auto scale = media::TimeScale(std::lround(rate / 65536.0));
    movie.timeScale = scale;
    media::Track& track = movie.NewTrack(media::kSoundMediaType, scale);
    double phase = 0;
    const int32_t c4 = *NoteToFrequency("C4");
    VELL_RETURN_IF_ERROR(SynthesizeTone(256, rate, c4, *track.media, uint16_t(flags & 0x00FF), &phase));
    const char* notes[] = {"C4", "E4", "G4"};
    for (int i = 0; i < 3; ++i) {
        const int32_t frequency = *NoteToFrequency(notes[descending ? 2 - i : i]);
        VELL_RETURN_IF_ERROR(SynthesizeTone(noteDuration, rate, frequency, *track.media, flags, &phase));
    }
    track.InsertMedia(0, 0, track.media->Duration(), movie.timeScale);
    return movie;
}

Result<media::Bytes> CreateToneSoundResource(uint16_t waveform, int32_t duration, int32_t frequency) {
    if (waveform == kWaveNoise) {
        // Noise differs between the channels: the resource is the mix of the stereo tone.
        Result<media::Movie> tone =
            CreateToneMovie(duration, frequency, uint16_t(waveform | kTone16Bit | kToneLeft | kToneRight));
        if (!tone)
            return tone.status();
        return SoundResourceOf(*tone);
    }
    // The same wave on both channels mixes to itself at full gain, and its 8-bit sample is the 16-bit
    // value's high byte offset by 128: made directly, without the stereo tone (four times the bytes) and
    // its rendering.
    const double hz = kToneRate;
    const double f = media::FromFixed(frequency);
    Result<uint64_t> frames = ToneFrames(duration, hz, f, 2, 0);
    if (!frames)
        return frames.status();
    // Every sample is written: the buffer is not cleared first.
    const auto count = static_cast<size_t>(*frames);
    const std::unique_ptr<uint8_t[]> samples = std::make_unique_for_overwrite<uint8_t[]>(count);
    for (size_t k = 0; k < count; ++k)
        samples[k] = uint8_t((Generate(waveform, k, hz, f, 0) >> 8) + 128);
    return media::MakeSndResource({samples.get(), count}, uint32_t(kToneRate) << 16);
}

} // namespace vell::sound
