/*
 * Builds and recognises small movies that play another file's sound without holding its data.
 * MakeReferenceMovie picks a writable folder and a free or reusable name. It then copies the
 * source sound track's data references, descriptions and sample table into a new movie, so that
 * movie plays the original file's bytes. It also adds a text track whose one sample holds
 * kNoPreviewText, and writes the result as a reference file. IsPreviewReferenceMovie recognises
 * that text sample, and OpenPreviewedSound follows the sound track's first data reference back to
 * the file it names.
 */
#include "media/framework/reference_movie.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/file_access.h"
#include "base/temporary_items.h"
#include "media/framework/importers.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/temporary_items.h"

namespace vell::media {
namespace {

// Text box edges in the description built below: top 90, left 0, bottom 110, right 320, inside the
// 320 x 200 text track.
constexpr uint16_t kTextBoxTop = 90;
constexpr uint16_t kTextBoxBottom = 110;
constexpr uint16_t kTextBoxRight = 320;
constexpr int kMaxNameAttempts = 100;
constexpr size_t kMaxPreviewSample = 4096;

// Both the owner-write bit of the stat mode and MayWrite must accept the folder; a path that is
// not a folder fails at once.
bool FolderWritable(const std::string& folder) {
    struct stat info {};
    return StatPath(folder, info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) &&
           MayWrite(folder);
}

// The text sample description: display flags, centred justification, white background, the text box,
// the system font in plain style at 12 points, black text.
Bytes TextDescriptionFields() {
    // 44 zero-filled bytes, so each field not stored below stays zero, including the display flags
    // and the trailing colour bytes.
    Bytes f(4 + 4 + 6 + 8 + 8 + 2 + 2 + 1 + 2 + 6 + 1, 0);
    uint8_t* p = f.data();
    StoreBigEndian<uint32_t>(p + 4, 1); // centred
    StoreBigEndian<uint16_t>(p + 8, 0xFFFF);
    StoreBigEndian<uint16_t>(p + 10, 0xFFFF);
    StoreBigEndian<uint16_t>(p + 12, 0xFFFF);
    StoreBigEndian<uint16_t>(p + 14, kTextBoxTop);
    StoreBigEndian<uint16_t>(p + 16, 0);
    StoreBigEndian<uint16_t>(p + 18, kTextBoxBottom);
    StoreBigEndian<uint16_t>(p + 20, kTextBoxRight);
    StoreBigEndian<uint16_t>(p + 30, 0); // system font
    StoreBigEndian<uint16_t>(p + 32, 0); // plain
    return f;
}

// Whether the file is a reference movie (one this system made and may replace).
bool IsOurReferenceMovie(const std::string& path) {
    // A file that cannot be read as a movie counts as not ours, so it is never overwritten.
    Result<Movie> movie = ReadMovieFile(path);
    return movie && IsPreviewReferenceMovie(*movie);
}

// Tries "<stem>_ref.mov", then "<stem>_ref-1.mov" up to "<stem>_ref-99.mov". For "song" the first
// free or reusable name wins, and kDuplicateName results when all 100 are taken by other items.
Result<std::string> ReferenceName(const std::string& folder, const std::string& stem) {
    for (int n = 0; n < kMaxNameAttempts; ++n) {
        const std::string name =
            folder + kFolderSeparator + stem + (n == 0 ? "_ref.mov" : "_ref-" + std::to_string(n) + ".mov");
        struct stat info {};
        // lstat fails, so nothing exists under this name and it is free.
        if (LinkStatPath(name, info) != 0)
            return name;
        if (S_ISDIR(info.st_mode))
            continue;
        // A regular file that is already a preview reference movie is reused and later
        // overwritten; symlinks and other files are skipped.
        if (S_ISREG(info.st_mode) && IsOurReferenceMovie(name))
            return name;
    }
    return Status(err::kDuplicateName);
}

} // namespace

Result<std::string> MakeReferenceMovie(const std::string& path) {
    const size_t slash = path.find_last_of(kFolderSeparators);
    const std::string folder = FolderOfPath(path);
    // For "/a/b/song.aif" the target is "song.aif"; without a separator the whole path is the
    // name.
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info {};
    if (StatPath(folder, info) != 0 || !S_ISDIR(info.st_mode))
        return Status(err::kNotAFolder);
    std::string where = folder;
    // Falls back to the temporary-items folder only when the file's own folder cannot take the new
    // movie.
    if (!FolderWritable(where)) {
        Result<std::string> temporary = TemporaryItemsFolder();
        if (!temporary || !FolderWritable(*temporary))
            return Status(err::kNoWritableFolder);
        where = *temporary;
    }
    Result<Movie> source = OpenMovieFile(path);
    if (!source)
        return source.status();
    const Track* sound = source->FirstSoundTrack();
    if (!sound) {
        // With no sound track, the first track with MPEG media serves as the sound.
        for (const Track& track : source->tracks) {
            if (track.media && track.media->type == kMpegMediaType) {
                sound = &track;
                break;
            }
        }
    }
    if (!sound || !sound->media)
        return Status(err::kInvalidSoundTrack);
    // Only the last extension is dropped: "x.tar.aif" gives the stem "x.tar".
    const size_t dot = target.rfind('.');
    Result<std::string> name =
        ReferenceName(where, dot == std::string::npos ? target : target.substr(0, dot));
    if (!name)
        return name.status();

    Movie movie;
    movie.timeScale = source->timeScale;
    Track& track = movie.NewTrack(sound->media->type, sound->media->timeScale);
    Media& media = *track.media;
    // The new track shares the source's data references and sample table, so its samples still
    // read from the source file.
    media.dataRefs = sound->media->dataRefs;
    media.descriptions = sound->media->descriptions;
    media.samples = sound->media->samples;
    track.InsertMedia(-1, 0, media.Duration(), movie.timeScale);
    const TimeValue duration = movie.Duration();

    Track& text = movie.NewTrack(kTextMediaType, movie.timeScale);
    text.width = 320u << 16;
    text.height = 200u << 16;
    // Sample layout: a big-endian 16-bit length followed by the text bytes.
    // IsPreviewReferenceMovie checks exactly this layout.
    Bytes sample(2 + std::strlen(kNoPreviewText));
    StoreBigEndian<uint16_t>(sample.data(), uint16_t(std::strlen(kNoPreviewText)));
    std::memcpy(sample.data() + 2, kNoPreviewText, std::strlen(kNoPreviewText));
    const auto bytes = std::make_shared<const Bytes>(std::move(sample));
    text.media->AddDataRef(DataRef::Memory(bytes));
    SampleDescription description;
    description.format = kTextMediaType;
    description.extra = TextDescriptionFields();
    const uint32_t index = text.media->AddDescription(description);
    // One sample lasting the whole sound track, at least 1 unit so an empty sound still gets a
    // valid text sample.
    text.media->samples.Append(
        SampleRun{0, 1, uint32_t(bytes->size()), uint32_t(std::max<TimeValue>(duration, 1)), index});
    text.InsertMedia(0, 0, text.media->Duration(), movie.timeScale);
    VELL_RETURN_IF_ERROR(WriteMovieFile(movie, *name, MovieStorage::kReference));
    return *name;
}

bool IsPreviewReferenceMovie(const Movie& movie) {
    for (const Track& track : movie.tracks) {
        if (!track.enabled || !track.media || track.media->type != kTextMediaType)
            continue;
        const Media& media = *track.media;
        if (media.descriptions.empty() || media.descriptions.front().format != kTextMediaType ||
            media.samples.Runs().empty())
            return false;
        const SampleRun& run = media.samples.Runs().front();
        // 26 is the 2-byte length plus the 24 text bytes.
        if (run.size < 26)
            return false;
        // At most 4096 bytes are read, which is enough for the 26 that are compared.
        Bytes sample(std::min<size_t>(run.size, kMaxPreviewSample));
        MediaDataReader reader(media);
        if (!reader.Read(run.description, run.offset, sample))
            return false;
        // Only the first enabled text track decides; the loop returns on it whatever the result.
        return LoadBE16(sample.data()) == 24 && std::memcmp(sample.data() + 2, kNoPreviewText, 24) == 0;
    }
    return false;
}

Result<Movie> OpenPreviewedSound(const Movie& movie) {
    const Track* sound = movie.FirstEnabledSoundTrack();
    if (!sound)
        return Status(err::kInvalidSoundTrack);
    if (!sound->media || sound->media->dataRefs.empty())
        return Status(err::kInvalidSoundMedia);
    const DataRef& ref = sound->media->dataRefs.front();
    // Data held in memory or in the movie's own file needs no second file, so the movie is
    // returned as it is.
    if (ref.kind != DataRef::Kind::kFile || (movie.filePath && ref.path == *movie.filePath))
        return movie;
    return OpenMovieFile(ref.path);
}

} // namespace vell::media
