// What inserting a movie by reference needs beneath its body: what the file opens as (a still image with
// its size, a movie with or without a picture), the copy of a remote file into the temporary-items folder
// under a fresh "temp-" name, and the one-time caution before the remote-file workaround is first used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"

namespace vell::movies {

// What the media layer makes of a file.
struct MediaFileKind {
    bool opensAsImage = false; // an image format reads it
    bool opensAsMovie = false; // a movie importer opens it
    bool hasVideo = false;     // the movie has a track with a picture
    uint32_t width = 0;        // the still image's size; 0, 0 when it opened as no image or its headers
    uint32_t height = 0;       // could not be read
};

// -43 when the file cannot be read; an unreadable image or movie just opens as neither.
Result<MediaFileKind> ExamineMediaFile(const std::string& path);

// A number below 10^8: the eight decimal digits of a temporary copy's name.
using NameDigits = std::function<uint32_t()>;

// "temp-" + the eight digits (with leading zeros) + the source's name.
std::string TemporaryCopyName(uint32_t digits, const std::string& sourceName);

// Copies the file (or a folder, one level deep) into the folder under a TemporaryCopyName that names no
// item there; a name taken meanwhile is never replaced, another is drawn. Answers the copy's path.
Result<std::string> CopyUnderTemporaryName(const std::string& source, const std::string& folder,
                                           const NameDigits& digits);

// CopyUnderTemporaryName into the user's temporary-items folder, the digits drawn from the system's
// random source.
Result<std::string> CopyToTemporaryFolder(const std::string& source);

// Before the remote-file workaround is used: while the "rfworkaround" word's bit 15 is set, the caution
// runs and the bit is cleared, its value bits kept. Answers whether the caution ran.
bool WarnOnceBeforeRemoteCopy(const std::function<void()>& caution);

} // namespace vell::movies
