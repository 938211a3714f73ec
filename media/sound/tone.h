// Tone synthesis: waveforms by name, notes by name, and a tone of a chosen waveform, length and pitch,
// which Vell_CreateSound embeds as a 'snd ' stream and the settings dialogs play as a three-note chime.
//
// Tone flags: bits 0 and 1 the left and right channel carry the signal (any of bits 0-3 set: two
// channels, else one); bits 4-7 the sample format (0x10 16-bit big-endian 'twos'); bits 8-11 the
// waveform (0 silence, 1 sine, 2 square, 3 sawtooth, 4 noise; other values sine).
#pragma once

#include <cstdint>
#include <string_view>

#include "media/framework/movie.h"

namespace vell::sound {

inline constexpr uint16_t kToneLeft = 0x01;
inline constexpr uint16_t kToneRight = 0x02;
inline constexpr uint16_t kTone16Bit = 0x10;
inline constexpr uint16_t kWaveSilence = 0x000;
inline constexpr uint16_t kWaveSine = 0x100;
inline constexpr uint16_t kWaveSquare = 0x200;
inline constexpr uint16_t kWaveSawtooth = 0x300;
inline constexpr uint16_t kWaveNoise = 0x400;

inline constexpr int32_t kToneRate = 44100;

// What a frequency without a period of a sample or more is refused with.
inline constexpr char kFrequencyOutOfRange[] =
    "The frequency must lie above 0 Hz and at most at the sample rate.";

// "sin"/"sine", "square"/"rectangle", "saw"/"sawtooth", "silence"/"none", "noise" (any case); -50.
Result<uint16_t> ParseWaveformName(std::string_view name);
// A note "A4", "c#3", "Bb4", "H8" ... as 16.16 hertz from the table of 96 equal-tempered notes (C1 to
// H8, A4 = 440 Hz, five significant digits); -50 when the text is no note.
Result<int32_t> NoteToFrequency(std::string_view note);

// Appends `duration` (16.16 s) of a tone at `rate` Hz (unsigned 16.16) and `frequency` (16.16 Hz) to the
// sound media (a 'twos' description is added); the sine's phase carries over through `phase` when given.
// Frequencies of 0 or less, or above the rate, give -50 (no period of a sample or more: the sawtooth
// would divide by zero). Sizes are counted in 64 bits; a tone above 1 GiB of samples gives -108.
Status SynthesizeTone(int32_t duration, uint32_t rate, int32_t frequency, media::Media& media, uint16_t flags,
                      double* phase);

// A movie of one tone at 44100 Hz.
Result<media::Movie> CreateToneMovie(int32_t duration, int32_t frequency, uint16_t flags);
// The three-note chime c4, e4, g4 (descending: g4, e4, c4) after 256/65536 s of silence.
Result<media::Movie> CreateChimeMovie(int32_t noteDuration, uint32_t rate, uint16_t flags, bool descending);

// The 'snd ' stream of Vell_CreateSound: the tone (16-bit stereo) as 8-bit mono 44100 Hz samples.
Result<media::Bytes> CreateToneSoundResource(uint16_t waveform, int32_t duration, int32_t frequency);

} // namespace vell::sound
