// Amplifying and normalising 16-bit PCM: every sample of every channel becomes value x factor, limited
// to -(limit + 1) .. limit and truncated toward zero. With a ceiling of exactly -1 the factor is found
// from the peak (32767 / peak, 1 for silence; a sample of -32768 does not count) and the limit is 32767;
// otherwise the limit is 32767 x the ceiling clamped to 0..1.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "media/framework/movie.h"
#include "media/sound/movie_holder.h"

namespace vell::sound {

inline constexpr double kNormalize = -1;

// Scales 'sowt' (little-endian) or 'twos' (big-endian) samples in place, in their own byte order. 8-bit
// 'raw ' gives -4, any other format -2001.
Status ScalePcmSamples(std::span<uint8_t> data, const media::SampleDescription& description, double factor,
                       double ceiling);

// The sound scaled into a new self-contained movie file (".mov") in the temporary-items folder; its path.
// The sound is converted to PCM first when it is not, and read and written in blocks (normalising reads
// it twice: for the peak, then to scale it). -2030 without a sound track.
Result<std::string> AmplifySound(MovieHolder& sound, double factor, double ceiling);

} // namespace vell::sound
