#include "files/operations/file_update.h"

#include "base/file_access.h"
#include "base/file_errors.h"
#include "base/io.h"
#include "files/containers/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace vell::files {
namespace {

// Kept ranges are copied through a buffer of this size.
constexpr uint64_t kCopyPieceBytes = uint64_t{1} << 20;

Status CopyRange(int fd, const FilePiece& piece, FileWriter& out) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(kCopyPieceBytes, piece.Size())));
    for (uint64_t at = piece.from; at < piece.to;) {
        const auto size = static_cast<size_t>(std::min<uint64_t>(buffer.size(), piece.to - at));
        const IoOutcome read = PreadAll(fd, std::span(buffer.data(), size), at);
        if (read.error != 0)
            return Status(FileErrorFromErrno(read.error));
        if (read.done != size)
            return Status(err::kEndOfFile);
        VELL_RETURN_IF_ERROR(out.Write(buffer.data(), size));
        at += size;
    }
    return Status::Ok();
}

} // namespace

// On Windows the new contents are written whole to a temporary beside the file, which takes its place
// with ReplaceFile (files/containers/file_bytes.h): the file keeps its creation time, security,
// attributes and named streams, and is never half old and half new, so no journal is kept.
Status FileUpdate::Open(const std::string& path) {
    path_ = path;
    fd_.Reset();
    struct stat info {};
    if (StatPath(path, info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    if (!MayWrite(path))
        return Status(err::kPermissionError);
    fd_.Reset(OpenPath(path, O_RDONLY | O_CLOEXEC));
    if (!fd_.Valid())
        return Status(FileErrorFromErrno(errno));
    identity_ = info;
    size_ = static_cast<uint64_t>(info.st_size);
    return Status::Ok();
}

Status FileUpdate::Write(const std::vector<FilePiece>& pieces) {
    for (const FilePiece& piece : pieces) {
        if (piece.isRange && (piece.from > piece.to || piece.to > size_))
            return Status(err::kParamError);
    }
    const size_t separator = path_.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? "." : path_.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path_ : path_.substr(separator + 1);
    const WriteOutcome outcome = WriteFileAtomically(
        folder, name,
        [&](FileWriter& out) {
            for (const FilePiece& piece : pieces) {
                if (piece.isRange)
                    VELL_RETURN_IF_ERROR(CopyRange(fd_.Get(), piece, out));
                else
                    VELL_RETURN_IF_ERROR(out.Write(piece.bytes.data(), piece.bytes.size()));
            }
            // The file is replaced next, which its open descriptor would prevent.
            fd_.Reset();
            return Status::Ok();
        },
        true);
    return outcome.status;
}

Status CompleteInterruptedUpdates(const std::string&) {
    return Status::Ok();
}

Status CompleteInterruptedUpdatesIn(int) {
    return Status::Ok();
}

} // namespace vell::files
