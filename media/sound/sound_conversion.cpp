/*
 * Turns a loaded movie into the forms editing needs. These are a WAVE export through the
 * registered exporter, a PCM version kept alive by the holder's release list, and 8-bit mono
 * samples with an 'snd ' resource built on them. The rest are a range copy, a one-frame silent
 * movie, and the path a result should refer to. A temporary file stays with a PendingResultFile,
 * which removes it, until Keep hands its removal to a holder.
 */
#include "media/sound/sound_conversion.h"

#include "base/file_access.h"

#include "media/framework/exporters.h"
#include "media/framework/importers.h"
#include "media/framework/reference_movie.h"
#include "media/framework/renderer.h"
#include "media/framework/snd_resource.h"
#include "media/framework/sound_formats.h"
#include "media/framework/temporary_items.h"
#include "media/sound/step_status.h"

namespace vell::sound {

using media::Movie;

PendingResultFile::~PendingResultFile() {
    // The file is removed unless Keep was called; an empty path means there is nothing to remove.
    if (!kept_ && !path_.empty())
        RemoveFile(path_);
}

Status ExportMovieAudioAsWave(const Movie& movie, const std::string& path) {
    const media::Exporter* wave = media::FindExporter(FourCC("WAVE"));
    if (!wave)
        return Status(err::kBadComponentType);
    // The format is fixed whatever the source's, so a 22050 Hz mono sound comes out as 44100 Hz
    // stereo, as the tests show.
    return wave->Export(movie, path, media::ExportSettings{44100, 2, 16, 0});
}

Status EnsurePcmSound(MovieHolder& holder) {
    const media::Track* track = holder.movie().FirstSoundTrack();
    if (!track)
        return Status(err::kInvalidSoundTrack);
    if (!track->media || track->media->descriptions.empty())
        return Status(err::kInvalidSoundMedia);
    const FourCC format = track->media->descriptions.front().format;
    // Only the first description of the first sound track decides. These three formats are already
    // uncompressed PCM.
    if (format == media::kFormatRaw || format == media::kFormatSowt || format == media::kFormatTwos)
        return Status::Ok();
    Result<std::string> path = media::CreateTemporaryFile(".wav");
    if (!path)
        return path.status();
    // On any failure below, this removes the temporary file; once the conversion has worked, Keep
    // hands its path over.
    PendingResultFile file(*path);
    VELL_RETURN_IF_ERROR(ExportMovieAudioAsWave(holder.movie(), *path));
    Result<Movie> converted = media::OpenMovieFile(*path);
    if (!converted)
        return converted.status();
    holder.Reset(std::move(*converted));
    // Release drops the converted movie first and only then runs this action, so the file is
    // deleted after nothing reads it.
    holder.AddRelease([path = file.Keep()] { RemoveFile(path); });
    return Status::Ok();
}

Result<media::Bytes> ConvertSoundTrack(const Movie& movie) {
    const media::Track* track = movie.FirstEnabledSoundTrack();
    if (!track)
        return Status(err::kInvalidSoundTrack);
    // Only that track sounds.
    Movie single = movie;
    for (media::Track& other : single.tracks)
        other.enabled = other.id == track->id;
    Result<std::vector<int16_t>> samples = media::RenderAll(single, {44100, 1}, 0, single.Duration());
    if (!samples)
        return samples.status();
    media::Bytes bytes(samples->size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(((*samples)[i] >> 8) + 128);
    return bytes;
}

Result<Movie> CopyMovieSelectionRange(const Movie& movie, int32_t fixedStart, int32_t fixedDuration) {
    if (!movie.FirstSoundTrack())
        return Status(err::kInvalidSoundTrack);
    // Both 16.16 values are converted at the movie's own time scale.
    return media::CopyMovieSelection(movie, media::FixedSecondsToTime(fixedStart, movie.timeScale),
                                     media::FixedSecondsToTime(fixedDuration, movie.timeScale));
}

Movie BuildSilentBaseMovie() {
    Movie movie;
    movie.timeScale = 44100;
    media::Track& track = movie.NewTrack(media::kSoundMediaType, 44100);
    media::SampleDescription d;
    d.format = media::kFormatSowt;
    d.channels = 2;
    d.sampleSize = 16;
    d.bitsPerChannel = 16;
    d.sampleRate = 44100;
    d.formatFlags = media::kFormatFlagIsSignedInteger;
    // Four zero bytes make one 16-bit stereo frame of silence.
    track.media->AddDataRef(media::DataRef::Memory(std::make_shared<const media::Bytes>(4, 0)));
    const uint32_t description = track.media->AddDescription(d);
    track.media->samples.Append(media::SampleRun{0, 1, 4, 1, description});
    track.InsertMedia(0, 0, 1, movie.timeScale);
    return movie;
}

Result<media::Bytes> SoundResourceOf(const Movie& movie) {
    Result<media::Bytes> samples = ConvertSoundTrack(movie);
    if (!samples)
        return samples.status();
    // 44100 << 16 is the sample rate as 16.16 fixed point.
    return media::MakeSndResource(*samples, 44100u << 16);
}

Result<std::string> ResultReferencePath(const Movie& movie, bool referenceMovieWorkaround) {
    Result<std::string> file = movie.DataFilePath();
    if (!file)
        return file;
    return ResultReferencePath(*file, referenceMovieWorkaround);
}

Result<std::string> ResultReferencePath(const std::string& file, bool referenceMovieWorkaround) {
    // Without the workaround, the file itself is the reference. With it, the tests show a
    // "_ref.mov" movie beside the file, a "-1" name when that one is taken, or the temporary items
    // folder when the folder is read-only.
    if (!referenceMovieWorkaround)
        return file;
    return media::MakeReferenceMovie(file);
}

} // namespace vell::sound
