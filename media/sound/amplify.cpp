/*
 * Amplifies or normalises the sound of a movie into a new movie in a temporary file. The sound is
 * first converted to PCM. SampleCursor then reads the first sound track's samples in 1 MiB blocks,
 * and ScalePcmSamples scales each block in place before WriteSoundMovieFile stores it. To
 * normalise, a first pass finds the peak of the whole sound and derives the factor fullScale /
 * peak; the second pass scales with that factor up to full scale. Samples fixes the width, byte
 * order and full scale that every helper uses.
 */
#include "media/sound/amplify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/byte_order.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/sound_formats.h"
#include "media/framework/temporary_items.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::sound {
namespace {

// The sound is read and scaled in blocks of this size.
constexpr size_t kBlockBytes = 1 << 20;

struct Samples {
    int bytes = 2;
    bool bigEndian = false;
    int32_t fullScale = 32767;
};

// 8-bit samples are read as signed bytes and 16-bit ones in the layout's byte order, both widened
// to int32_t.
int32_t Load(const uint8_t* p, const Samples& s) {
    if (s.bytes == 1)
        return int8_t(p[0]);
    return int16_t(s.bigEndian ? LoadBE16(p) : LoadLE16(p));
}

void Store(uint8_t* p, int32_t value, const Samples& s) {
    if (s.bytes == 1) {
        p[0] = uint8_t(int8_t(value));
        return;
    }
    if (s.bigEndian)
        StoreBigEndian<uint16_t>(p, uint16_t(int16_t(value)));
    else
        StoreLittleEndian<uint16_t>(p, uint16_t(int16_t(value)));
}

// How the samples of a description are stored; -4 for 8-bit 'raw ', -2001 for other formats.
Result<Samples> SamplesOf(const media::SampleDescription& description) {
    if (description.format == media::kFormatRaw)
        return Status(err::kNotImplemented);
    if (description.format != media::kFormatSowt && description.format != media::kFormatTwos)
        return Status(err::kBadImageDescription);
    Samples s;
    // Any size up to 8 bits takes one byte. 'twos' is big-endian and 'sowt' little-endian.
    s.bytes = description.sampleSize <= 8 ? 1 : 2;
    s.bigEndian = description.format == media::kFormatTwos;
    s.fullScale = s.bytes == 1 ? 127 : 32767;
    return s;
}

// The largest magnitude of the samples; the most negative value has no positive twin and does not count.
int32_t PeakOf(std::span<const uint8_t> data, const Samples& s) {
    int32_t peak = 0;
    const size_t count = data.size() / size_t(s.bytes);
    for (size_t i = 0; i < count; ++i) {
        const int32_t v = Load(data.data() + i * size_t(s.bytes), s);
        if (v != -s.fullScale - 1)
            peak = std::max(peak, std::abs(v));
    }
    return peak;
}

double NormalizingFactor(int32_t peak, const Samples& s) {
    // Silence keeps factor 1 instead of dividing by zero. A 16-bit peak of 16384 gives 32767 /
    // 16384, about 2.0, which brings the peak to full scale.
    return peak == 0 ? 1.0 : double(s.fullScale) / peak;
}

// Reads a media's uncompressed samples in order, whole frames at a time.
class SampleCursor {
public:
    explicit SampleCursor(const media::Media& media) : media_(media), reader_(media) {}
    Result<size_t> Read(std::span<uint8_t> block) {
        size_t done = 0;
        const auto& runs = media_.samples.Runs();
        // run_ and index_ persist between calls, so each call continues where the last one
        // stopped. A block takes only whole samples of the current run and stops when the next one
        // does not fit.
        while (run_ < runs.size()) {
            const media::SampleRun& r = runs[run_];
            // With 4-byte samples and a 1 MiB block, one call reads at most 262144 samples. If the
            // run has only 100 left, they fill 400 bytes and the loop moves on to the next run.
            const uint32_t n = uint32_t(std::min<uint64_t>(r.count - index_, (block.size() - done) / r.size));
            if (n == 0)
                break;
            VELL_RETURN_IF_ERROR(reader_.Read(r.description, r.offset + uint64_t(index_) * r.size,
                                              block.subspan(done, size_t(n) * r.size)));
            done += size_t(n) * r.size;
            if ((index_ += n) == r.count)
                ++run_, index_ = 0;
        }
        return done;
    }

private:
    const media::Media& media_;
    media::MediaDataReader reader_;
    size_t run_ = 0;
    uint32_t index_ = 0;
};

} // namespace

Status ScalePcmSamples(std::span<uint8_t> data, const media::SampleDescription& description, double factor,
                       double ceiling) {
    Result<Samples> layout = SamplesOf(description);
    if (!layout)
        return layout.status();
    const Samples& s = *layout;
    const size_t count = data.size() / size_t(s.bytes);
    if (count == 0)
        return Status::Ok();
    // The range is -(limit + 1) to limit, like two's complement. With 16 bits and ceiling 0.5,
    // limit is 16383.5, so 20000 becomes 16383 and -20000 becomes -16384 after truncation toward
    // zero.
    double limit = s.fullScale * std::clamp(ceiling, 0.0, 1.0);
    // When called with kNormalize, only this span's own peak decides the factor.
    if (ceiling == kNormalize) {
        factor = NormalizingFactor(PeakOf(data, s), s);
        limit = s.fullScale;
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = data.data() + i * size_t(s.bytes);
        const double scaled = std::clamp(Load(p, s) * factor, -(limit + 1), limit);
        Store(p, int32_t(std::trunc(scaled)), s);
    }
    return Status::Ok();
}

Result<std::string> AmplifySound(MovieHolder& sound, double factor, double ceiling) {
    if (Status converted = EnsurePcmSound(sound); !converted)
        return StepFailed(converted, "Could not convert sound.");
    const media::Movie& source = sound.movie();
    const media::Track* track = source.FirstSoundTrack();
    if (!track || !track->media || track->media->descriptions.empty())
        return Status(err::kTrackNotInMovie);
    const media::Media& media = *track->media;
    const media::SampleDescription& description = media.descriptions.front();
    Result<Samples> layout = SamplesOf(description);
    if (!layout)
        return layout.status();
    if (description.BytesPerFrame() == 0)
        return Status(err::kBadImageDescription);
    // Normalising finds the factor over the whole sound first; then the sound is scaled block by block.
    if (ceiling == kNormalize) {
        SampleCursor cursor(media);
        media::Bytes block(kBlockBytes);
        int32_t peak = 0;
        for (;;) {
            Result<size_t> n = cursor.Read(block);
            if (!n)
                return n.status();
            if (*n == 0)
                break;
            peak = std::max(peak, PeakOf(std::span(block.data(), *n), *layout));
        }
        factor = NormalizingFactor(peak, *layout);
        // ceiling 1 makes ScalePcmSamples use the whole sound's factor with a full-scale limit,
        // instead of normalising each block by its own peak.
        ceiling = 1;
    }
    Result<std::string> path = media::CreateTemporaryFile(".mov");
    if (!path)
        return path.status();
    PendingResultFile file(*path);
    media::SampleDescription copy = description;
    copy.dataRefIndex = 1;
    // A fresh cursor rereads the media from its first sample.
    SampleCursor cursor(media);
    const Status written = media::WriteSoundMovieFile(
        *path, copy, media.timeScale, [&](std::span<uint8_t> block) -> Result<size_t> {
            Result<size_t> n = cursor.Read(block);
            if (n && *n > 0) {
                // Only the bytes read are scaled; a failed read is passed to the writer unchanged.
                if (Status scaled = ScalePcmSamples(block.subspan(0, *n), description, factor, ceiling);
                    !scaled)
                    return scaled;
            }
            return n;
        });
    if (!written)
        return written;
    // Keep is reached only after a successful write; every earlier return leaves the file unkept.
    return file.Keep();
}

} // namespace vell::sound
