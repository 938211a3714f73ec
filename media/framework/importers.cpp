/*
 * Picks an importer for a file or a block of bytes and builds the movie. OpenMovieFile opens the
 * file and reads its first 64 KiB. If that read is too short to hold a WAVE or AIFF header, it
 * reads the file again, up to 1 MiB. It then packs the path, descriptor, head and size into a
 * Source. OpenMovieFromBytes does the same with the whole buffer as the head. Open sniffs the head
 * and dispatches: WAVE and AIFF go to our header parser (with FFmpeg as the fallback), the movie
 * formats to the movie reader, 'snd ' resources to an in-memory sound movie, and everything else
 * to FFmpeg.
 */
#include "media/framework/importers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/file_errors.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "media/framework/ffmpeg_importer.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/pcm_files.h"
#include "media/framework/snd_resource.h"

namespace vell::media {
namespace {

// The chunks before the samples of a WAVE or AIFF file fit in this.
constexpr size_t kHeadBytes = 1 << 20;
// What is read first: enough for every format's signature and for the chunks of nearly every WAVE or
// AIFF file. A file whose chunks run past it is read again up to kHeadBytes; reading the full megabyte
// for every file (each result is opened again to check it) cost a third of a quick edit's time.
constexpr size_t kFirstHeadBytes = 64 << 10;

// The lowercased text after the last dot, e.g. "Tone.MP3" gives "mp3". It is empty when there is
// no dot or when a '/' follows the dot, e.g. "clips.v2/tone", so a dot in a directory name is
// ignored.
std::string LowerExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// A head shorter than at plus the tag's length gives false instead of reading past its end.
bool Starts(std::span<const uint8_t> head, size_t at, const char* tag) {
    const size_t n = std::strlen(tag);
    return head.size() >= at + n && std::memcmp(head.data() + at, tag, n) == 0;
}

// A movie over one run of PCM samples.
Movie PcmMovie(const PcmLayout& layout, DataRef ref, FourCC subtype) {
    Movie movie;
    movie.importerSubtype = subtype;
    // The sample rate rounded to nearest and kept at 1 or above, e.g. 22050.4 gives 22050. A rate
    // of 0 still gives a positive scale, which Rescale needs to avoid returning 0.
    const auto scale = TimeScale(std::max(1L, std::lround(layout.description.sampleRate)));
    movie.timeScale = scale;
    Track& track = movie.NewTrack(kSoundMediaType, scale);
    Media& media = *track.media;
    media.AddDataRef(std::move(ref));
    const uint32_t description = media.AddDescription(layout.description);
    // The run's count is 32-bit, so a larger packet count is clamped to UINT32_MAX.
    media.samples.Append(SampleRun{layout.dataOffset,
                                   uint32_t(std::min<uint64_t>(layout.packets, UINT32_MAX)),
                                   layout.bytesPerPacket, layout.description.framesPerPacket, description});
    // The track plays the whole media from movie time 0.
    track.InsertMedia(0, 0, media.Duration(), movie.timeScale);
    return movie;
}

// A non-null bytes selects memory, and head is a view onto storage owned elsewhere: the caller's
// Bytes or the shared buffer. That storage must outlive every use of the Source.
struct Source {
    std::string path; // a file, open on `fd`, or
    int fd = -1;
    std::shared_ptr<const Bytes> bytes; // bytes in memory
    std::string name;
    std::span<const uint8_t> head;
    uint64_t size = 0;

    DataRef Ref() const { return bytes ? DataRef::Memory(bytes, name) : DataRef::File(path); }
    Result<Movie> ImportWithFfmpeg() const {
        return bytes ? ImportBytesWithFfmpeg(bytes, name) : ImportFileWithFfmpeg(fd, path);
    }
};

bool IsPcmFile(FourCC subtype) {
    return subtype == FourCC("WAVE") || subtype == FourCC("AIFF") || subtype == FourCC("AIFC");
}

// Called only for IsPcmFile subtypes, so AIFC goes to the AIFF parser too.
Result<PcmLayout> ParsePcmHeader(FourCC subtype, std::span<const uint8_t> head, uint64_t fileSize) {
    return subtype == FourCC("WAVE") ? ParseWaveHeader(head, fileSize) : ParseAiffHeader(head, fileSize);
}

// The first bytes of the file, at most `limit`.
Result<Bytes> ReadHead(int fd, uint64_t fileSize, size_t limit) {
    // The buffer is shrunk to what was actually read, so a file shorter than its stat size gives a
    // shorter head rather than trailing zeros.
    Bytes head(size_t(std::min<uint64_t>(limit, fileSize)));
    const IoOutcome read = PreadAll(fd, head, 0);
    if (read.error != 0)
        return Status(FileErrorFromErrno(read.error));
    head.resize(read.done);
    return head;
}

Result<Movie> OpenPcm(const Source& source, FourCC subtype) {
    Result<PcmLayout> layout = ParsePcmHeader(subtype, source.head, source.size);
    // A header our parser refuses is not an error yet: FFmpeg gets a try at the file.
    if (!layout)
        return source.ImportWithFfmpeg();
    Movie movie = PcmMovie(*layout, source.Ref(), subtype);
    if (!source.bytes)
        movie.filePath = source.path;
    return movie;
}

Result<Movie> OpenMovieFormat(const Source& source) {
    Result<Movie> movie = source.bytes ? ReadMovieBytes(source.bytes) : ReadMovieFile(source.path);
    if (!movie)
        return movie;
    const FourCC brand = MovieFileBrand(source.head);
    movie->importerSubtype = brand == FourCC("M4A ") || brand == FourCC("M4B ") ? FourCC("M4A ")
                             : brand.empty() || brand == FourCC("qt  ")         ? FourCC("MooV")
                                                                                : FourCC("mpg4");
    if (!source.bytes)
        movie->filePath = source.path;
    return movie;
}

Result<Movie> Open(const Source& source) {
    const FourCC subtype = SniffImporter(source.head, source.name);
    if (IsPcmFile(subtype))
        return OpenPcm(source, subtype);
    if (subtype == FourCC("MooV") || subtype == FourCC("M4A ") || subtype == FourCC("mpg4"))
        return OpenMovieFormat(source);
    if (subtype == FourCC("sfil")) {
        // The swap works on a copy, so the caller's shared bytes are never changed.
        Bytes resource = source.bytes ? *source.bytes : Bytes(source.head.begin(), source.head.end());
        VELL_RETURN_IF_ERROR(SwapSndResourceToNative(resource));
        return NewInMemorySoundMovie(std::move(resource));
    }
    return source.ImportWithFfmpeg();
}

} // namespace

FourCC SniffImporter(std::span<const uint8_t> head, const std::string& name) {
    if (Starts(head, 0, "RIFF") && Starts(head, 8, "WAVE"))
        return FourCC("WAVE");
    if (Starts(head, 0, "FORM") && Starts(head, 8, "AIFF"))
        return FourCC("AIFF");
    if (Starts(head, 0, "FORM") && Starts(head, 8, "AIFC"))
        return FourCC("AIFC");
    if (LooksLikeMovieFile(head)) {
        const FourCC brand = MovieFileBrand(head);
        if (brand == FourCC("M4A ") || brand == FourCC("M4B "))
            return FourCC("M4A ");
        return brand.empty() || brand == FourCC("qt  ") ? FourCC("MooV") : FourCC("mpg4");
    }
    // Matches an ID3 tag, or a 0xFF byte followed by three set high bits and nonzero layer bits.
    // Those layer bits are zero in ADTS, so ADTS is excluded here. A file named .aac is never
    // taken for MP3 by its frame sync.
    if (Starts(head, 0, "ID3") || (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 &&
                                   (head[1] & 0x06) != 0 && LowerExtension(name) != "aac"))
        return FourCC("MP3 ");
    // Masking with 0xF6 keeps the top four bits and the layer bits, e.g. 0xF1 and 0xF9 both give
    // 0xF0.
    if (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xF6) == 0xF0)
        return FourCC("adts");
    if (Starts(head, 0, "fLaC"))
        return FourCC("flac");
    if (Starts(head, 0, ".snd"))
        return FourCC("ULAW");
    if (Starts(head, 0, "OggS"))
        return FourCC("OGG ");
    if (Starts(head, 0, "caff"))
        return FourCC("caff");
    // By name: what the content does not show.
    const std::string extension = LowerExtension(name);
    // Without an extension, the first two bytes must be zero except for one of them, which holds
    // at most 2 (in either order).
    if (extension == "snd" ||
        (head.size() >= 2 && (head[0] == 0 || head[1] == 0) && (head[0] | head[1]) <= 2 && extension.empty()))
        return FourCC("sfil");
    if (extension == "mp3")
        return FourCC("MP3 ");
    if (extension == "wav" || extension == "wave")
        return FourCC("WAVE");
    if (extension == "aif" || extension == "aiff")
        return FourCC("AIFF");
    if (extension == "aifc")
        return FourCC("AIFC");
    if (extension == "mov" || extension == "qt")
        return FourCC("MooV");
    if (extension == "m4a")
        return FourCC("M4A ");
    // The empty subtype sends the source to FFmpeg in Open.
    return FourCC();
}

Result<Movie> OpenMovieFile(const std::string& path) {
    Result<OpenedFile> file = OpenForReading(path);
    if (!file)
        return file.status();
    const UniqueFd& fd = file->fd;
    const struct stat& info = file->info;
    const uint64_t size = uint64_t(info.st_size);
    Result<Bytes> head = ReadHead(fd.Get(), size, kFirstHeadBytes);
    if (!head)
        return head.status();
    const FourCC subtype = SniffImporter(*head, path);
    // Only a WAVE or AIFF whose header is not in the first read gets a second read, and only when
    // the file runs past that read. For example, a 100000-byte comment chunk fails in 64 KiB and
    // is read again up to 1 MiB.
    if (IsPcmFile(subtype) && head->size() < std::min<uint64_t>(kHeadBytes, size) &&
        !ParsePcmHeader(subtype, *head, size)) {
        head = ReadHead(fd.Get(), size, kHeadBytes);
        if (!head)
            return head.status();
    }
    // source.head points into *head, which stays alive until Open returns.
    Source source{path, fd.Get(), nullptr, path, *head, size};
    if (subtype == FourCC("sfil")) {
        // A 'snd ' resource is read whole: its header can point anywhere in it.
        if (size > kHeadBytes * 64)
            return Status(err::kBadSoundFormat);
        auto bytes = std::make_shared<Bytes>(size_t(size));
        // A short read counts as an I/O error, so a truncated buffer is never parsed.
        if (!PreadAll(fd.Get(), *bytes, 0).Complete(bytes->size()))
            return Status(err::kIOError);
        source.bytes = bytes;
        source.head = *bytes;
        Result<Movie> movie = Open(source);
        if (movie)
            movie->filePath = path;
        return movie;
    }
    return Open(source);
}

Result<Movie> OpenMovieFromBytes(std::shared_ptr<const Bytes> bytes, const std::string& name) {
    // A null or empty buffer is refused before sniffing.
    if (!bytes || bytes->empty())
        return Status(err::kParamError);
    Source source{{}, -1, bytes, name, *bytes, bytes->size()};
    return Open(source);
}

} // namespace vell::media
