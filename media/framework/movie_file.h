// The movie file format, read and written by our own code: boxes ("atoms") of a 32-bit big-endian size
// (or 1 and a 64-bit size) and a type. The reader takes 'moov' with its tracks, edit lists, media
// headers (times, language, quality), handler types, data references (the file itself, or a 'url '
// naming another file), sample descriptions of sound (versions 0 to 2, with 'esds', 'alac' and 'wave'
// extensions), video and text, and the sample tables; MPEG-4 files ('M4A ', 'mp4 ') are read the same
// way. The writer makes a self-contained movie (samples copied into 'mdat') or a reference movie
// (samples left in the files their media refer to).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "media/framework/movie.h"
#include "media/framework/output_file.h"

namespace vell::media {

// Refuses movie headers ('moov') above this size.
inline constexpr uint64_t kMaxMovieHeaderBytes = 64ull << 20;

// Reads the movie of a file in the movie format. Data references to the file itself become file
// references to `path`; relative 'url ' references resolve against the file's folder.
Result<Movie> ReadMovieFile(const std::string& path);
// Reads a movie from bytes in memory; references to the data itself become memory references to them.
Result<Movie> ReadMovieBytes(std::shared_ptr<const Bytes> bytes);

// Whether the bytes start like a movie-format file ('ftyp', 'moov', 'mdat', 'wide', 'free', 'skip').
bool LooksLikeMovieFile(std::span<const uint8_t> head);
// The brand of an 'ftyp' box at the start; empty without one.
FourCC MovieFileBrand(std::span<const uint8_t> head);

enum class MovieStorage {
    kSelfContained, // every sample copied into the file
    kReference,     // file data references kept; memory data copied into the file
};

// Writes the movie to `path` through a temporary file in the same folder, renamed over `path` when
// complete; nothing is left behind on failure.
Status WriteMovieFile(const Movie& movie, const std::string& path, MovieStorage storage);

// How a SoundMovieWriter places its file (OutputFile) and whether it keeps its header current.
struct SoundMovieOptions {
    OutputFile::InLockedFolder locked = OutputFile::InLockedFolder::kRefuse;
    OutputFile::EmptyTarget empty = OutputFile::EmptyTarget::kReplace;
    OutputFile::TargetWithData withData = OutputFile::TargetWithData::kUnnamedBeside;
    // The 'moov' goes in room kept for it before the 'mdat', rewritten after every append, and the
    // 'mdat' runs to the end of the file until Finish: a process that ends leaves a movie of the frames
    // appended whole.
    bool headerCurrent = false;
};

// Writes a self-contained movie of one sound track of uncompressed frames in the description's layout,
// one frame per unit of the time scale, appended as they come. The file is written beside the path and
// renamed over it by Finish; until then, and when a step fails or the writer goes unfinished, the path
// keeps what it held and nothing is left behind (unless the options place it otherwise).
class SoundMovieWriter {
public:
    SoundMovieWriter();
    ~SoundMovieWriter();
    SoundMovieWriter(const SoundMovieWriter&) = delete;
    SoundMovieWriter& operator=(const SoundMovieWriter&) = delete;

    // -50 for a description without a fixed frame size or a time scale of 0 or less.
    Status Open(const std::string& path, const SampleDescription& description, TimeScale timeScale,
                const SoundMovieOptions& options = {});
    // The name of the file beside a target that holds data (OutputFile::BesideName).
    std::string BesideName() const;
    // Appends whole frames (-50 otherwise, and beyond the 2^32 - 1 frames of a sample table).
    Status Append(std::span<const uint8_t> frames);
    uint64_t Frames() const;
    // Writes the movie's header and renames the file over the path; the writer is closed either way. A
    // header that does not fit (a full disk, a file size limit) takes the place of the last frames.
    Status Finish();

private:
    struct File;
    // The 'mdat' size and the 'moov' of the frames written; what of it was written goes again when
    // that fails.
    static Status WriteSoundMovieTail(File& file);
    // The 'moov' of the frames written, in the room kept for it.
    static Status WriteSoundMovieHeader(File& file);
    std::unique_ptr<File> file_;
};

// The same for frames taken block by block from `fill` (which answers the bytes it wrote into the
// block, whole frames, and 0 at the end).
Status WriteSoundMovieFile(const std::string& path, const SampleDescription& description, TimeScale timeScale,
                           const std::function<Result<size_t>(std::span<uint8_t>)>& fill);

} // namespace vell::media
