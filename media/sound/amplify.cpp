#include "media/sound/amplify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/byte_order.h"
#include "media/framework/importers.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/sound_formats.h"
#include "media/framework/temporary_items.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::sound {
namespace {

// The whole sound is read into one buffer; larger sounds are refused.
constexpr uint64_t kMaxScaledBytes = 1ull << 31;

struct Samples {
    int bytes = 2;
    bool bigEndian = false;
    int32_t fullScale = 32767;
};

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

} // namespace

Status ScalePcmSamples(std::span<uint8_t> data, const media::SampleDescription& description, double factor,
                       double ceiling) {
    if (description.format == media::kFormatRaw)
        return Status(err::kNotImplemented);
    if (description.format != media::kFormatSowt && description.format != media::kFormatTwos)
        return Status(err::kBadImageDescription);
    Samples s;
    s.bytes = description.sampleSize <= 8 ? 1 : 2;
    s.bigEndian = description.format == media::kFormatTwos;
    s.fullScale = s.bytes == 1 ? 127 : 32767;
    const size_t count = data.size() / size_t(s.bytes);
    if (count == 0)
        return Status::Ok();
    double limit = s.fullScale * std::clamp(ceiling, 0.0, 1.0);
    if (ceiling == kNormalize) {
        // Every sample of every channel counts; the most negative value has no positive twin and does not.
        int32_t peak = 0;
        for (size_t i = 0; i < count; ++i) {
            const int32_t v = Load(data.data() + i * size_t(s.bytes), s);
            if (v != -s.fullScale - 1)
                peak = std::max(peak, std::abs(v));
        }
        factor = peak == 0 ? 1.0 : double(s.fullScale) / peak;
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
    if (media.samples.DataSize() > kMaxScaledBytes)
        return Status(err::kMemoryFull);
    // All samples of the media, in order, in one buffer.
    auto samples = std::make_shared<media::Bytes>(size_t(media.samples.DataSize()));
    media::MediaDataReader reader(media);
    size_t at = 0;
    for (const media::SampleRun& r : media.samples.Runs()) {
        const size_t size = size_t(r.count) * r.size;
        VELL_RETURN_IF_ERROR(reader.Read(r.description, r.offset, std::span(*samples).subspan(at, size)));
        at += size;
    }
    VELL_RETURN_IF_ERROR(ScalePcmSamples(*samples, description, factor, ceiling));

    media::Movie scaled;
    scaled.timeScale = source.timeScale;
    media::Track& out = scaled.NewTrack(media::kSoundMediaType, media.timeScale);
    out.volume = 0x100;
    out.media->AddDataRef(media::DataRef::Memory(samples));
    media::SampleDescription copy = description;
    copy.dataRefIndex = 1;
    const uint32_t index = out.media->AddDescription(copy);
    const uint32_t frameBytes = copy.BytesPerFrame();
    if (frameBytes == 0)
        return Status(err::kBadImageDescription);
    out.media->samples.Append(
        media::SampleRun{0, uint32_t(samples->size() / frameBytes), frameBytes, 1, index});
    out.InsertMedia(0, 0, out.media->Duration(), scaled.timeScale);

    Result<std::string> path = media::CreateTemporaryFile(".mov");
    if (!path)
        return path.status();
    PendingResultFile file(*path);
    VELL_RETURN_IF_ERROR(media::WriteMovieFile(scaled, *path, media::MovieStorage::kSelfContained));
    return file.Keep();
}

} // namespace vell::sound
