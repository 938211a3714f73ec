/*
 * Replaces a regular file's contents with a list of pieces, each either new bytes or a range of
 * the file's current bytes, so that a failure leaves the old contents or says where a copy of them
 * lies. Open checks and opens the file and records its real path and size; Write must come after
 * it and picks one of two ways. When every range stays at its own offset, WriteInPlace first saves
 * the bytes about to be overwritten or cut into a synced backup, writes the new bytes in place and
 * restores from the backup on failure. Otherwise WriteThroughScratchFile builds the whole new
 * contents in a synced helper file and copies it over the file. Helper files go beside the file or
 * in the temporary-items folder and are removed unless a failure keeps them.
 */
#include "files/operations/file_update.h"

#include "base/error_codes.h"
#include "base/io.h"
#include "base/temporary_items.h"
#include "files/operations/file_tree.h"
#include "files/paths/path_utilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// The fallback copy's buffer, 1 MiB, allocated only when the kernel copy leaves bytes over.
constexpr size_t kCopyBufferSize = 1 << 20;

// A status whose code ErrnoToOSErr maps from the errno value.
Status Failed(int error) {
    return Status(ErrnoToOSErr(error));
}

// Copies length bytes from one file's offset to another's: by the kernel where it can, else through a
// buffer.
Status CopyBetween(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t length) {
    // copy_file_range advances in and out itself, so the buffered loop below starts where the
    // kernel copy stopped, even after a partial kernel copy.
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    uint64_t left = length;
    while (left > 0) {
        const ssize_t copied =
            RetryOnEintr([&] { return copy_file_range(from, &in, to, &out, static_cast<size_t>(left), 0); });
        if (copied > 0) {
            left -= static_cast<uint64_t>(copied);
            continue;
        }
        if (copied == 0)
            return Status(err::kIOError, "the file ended early"); // it shrank meanwhile
        // Only the errors that mean the kernel cannot copy between these two files fall through to
        // the buffer; any other ends the copy with its status.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return Failed(errno);
        break; // these two files are copied through a buffer
    }
    std::unique_ptr<uint8_t[]> buffer;
    if (left > 0)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopyBufferSize);
    while (left > 0) {
        // Each round moves at most one buffer: 2.5 MiB left goes as 1 MiB, 1 MiB and 0.5 MiB.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kCopyBufferSize));
        const std::span<uint8_t> bytes(buffer.get(), piece);
        const IoOutcome read = PreadAll(from, bytes, static_cast<uint64_t>(in));
        if (read.error != 0)
            return Failed(read.error);
        // A short read means the source is shorter than fromOffset plus length.
        if (read.done != piece)
            return Status(err::kIOError, "the file ended early");
        if (const IoOutcome written = PwriteAll(to, bytes, static_cast<uint64_t>(out)); written.error != 0)
            return Failed(written.error);
        in += static_cast<off_t>(piece);
        out += static_cast<off_t>(piece);
        left -= piece;
    }
    return Status::Ok();
}

Status Sync(int fd) {
    return fsync(fd) == 0 ? Status::Ok() : Failed(errno);
}

// The file cut or grown to the size, and synced.
Status SetSizeAndSync(int fd, uint64_t size) {
    // ftruncate cuts the file or grows it with zero bytes; the fsync then makes both the bytes and
    // the new size durable.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        return Failed(errno);
    return Sync(fd);
}

// A region of the file: offset and length.
struct Region {
    uint64_t offset;
    uint64_t length;
};

// The regions of the file whose old bytes the new bytes replace or a shorter file drops.
std::vector<Region> OverwrittenRegions(const std::vector<FilePiece>& pieces, uint64_t oldSize,
                                       uint64_t newSize) {
    std::vector<Region> regions;
    uint64_t offset = 0;
    // Walks the pieces at their offsets in the new file: only byte pieces replace old bytes, and
    // only their part below oldSize has old bytes to save. Example: old size 8, a range of 4
    // bytes, then 6 new bytes gives one region {4, 4}; the 2 bytes past the old end have nothing
    // to save.
    for (const FilePiece& piece : pieces) {
        if (!piece.isRange && offset < oldSize && piece.Size() > 0)
            regions.push_back({offset, std::min(piece.Size(), oldSize - offset)});
        offset += piece.Size();
    }
    // A shorter file loses its tail: old size 10 and new size 7 add {7, 3}.
    if (newSize < oldSize)
        regions.push_back({newSize, oldSize - newSize});
    return regions;
}

// A helper file of the update: removed when the update no longer needs it.
class HelperFile {
public:
    HelperFile(UniqueFd folder, std::string folderPath, ScratchFile file)
        : folder_(std::move(folder)), folderPath_(std::move(folderPath)), file_(std::move(file)) {}
    // Unlinks by name relative to the folder's descriptor, so the helper is removed from the
    // folder it was made in even if that folder's path now names another.
    ~HelperFile() {
        if (!kept_)
            unlinkat(folder_.Get(), file_.name.c_str(), 0);
    }
    HelperFile(const HelperFile&) = delete;
    HelperFile& operator=(const HelperFile&) = delete;

    int Descriptor() const { return file_.fd.Get(); }
    std::string Path() const { return folderPath_ + "/" + file_.name; }
    // Makes the destructor leave the file, whose Path a failure's message then names.
    void Keep() { kept_ = true; }

private:
    UniqueFd folder_;
    std::string folderPath_;
    ScratchFile file_;
    bool kept_ = false;
};

// A new helper file for the update of the file at path: beside it, or in the temporary-items folder
// when the file's folder cannot be written.
Result<std::unique_ptr<HelperFile>> CreateHelperFile(const std::string& path, const char* purpose) {
    std::string folderPath = PathDirName(path.c_str());
    UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // AT_EACCESS checks write and search permission for the effective ids; a folder that cannot be
    // opened or written sends the helper to the temporary-items folder.
    if (!folder.Valid() || faccessat(folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        Result<std::string> temporary = TemporaryItemsFolder();
        if (!temporary)
            return temporary.status();
        folderPath = *temporary;
        // O_NOFOLLOW refuses a temporary-items folder that is itself a link.
        folder = UniqueFd(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.Valid())
            return Failed(errno);
    }
    Result<ScratchFile> file = CreateScratchFile(folder.Get(), purpose);
    if (!file)
        return file.status();
    return std::make_unique<HelperFile>(std::move(folder), std::move(folderPath), std::move(*file));
}

} // namespace

Status FileUpdate::Open(const std::string& path) {
    // A device or a FIFO is never opened: opening some has effects of its own.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return Failed(errno);
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    // O_NOCTTY and O_NONBLOCK keep an item put in place of the checked file from becoming the
    // controlling terminal or blocking the open.
    fd_ = UniqueFd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_.Valid())
        return Failed(errno);
    // Checked again on the descriptor: the name may have come to name another item since the stat.
    if (fstat(fd_.Get(), &info) != 0)
        return Failed(errno);
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    // The real path puts helper files beside the file itself rather than beside a link to it; path
    // is kept when it cannot be resolved.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    path_ = real ? real.get() : path;
    size_ = static_cast<uint64_t>(info.st_size);
    return Status::Ok();
}

Status FileUpdate::Write(const std::vector<FilePiece>& pieces) {
    // Open must have succeeded first.
    if (!fd_.Valid())
        return Status(err::kParamError);
    uint64_t newSize = 0;
    bool rangesStay = true;
    for (const FilePiece& piece : pieces) {
        if (piece.isRange && (piece.from > piece.to || piece.to > size_))
            return Status(err::kParamError, "a range beyond the end of the file");
        // A range stays when it sits at the same offset in the new file as in the old: a range
        // from 0 of 4 bytes, 3 new bytes, then a range from 7 all stay; a range from 5 placed at
        // offset 7 moves. WriteInPlace writes only new bytes and leaves ranges where they lie, so
        // any moved range needs the scratch file.
        if (piece.isRange && piece.from != newSize)
            rangesStay = false;
        newSize += piece.Size();
    }
    return rangesStay ? WriteInPlace(pieces, newSize) : WriteThroughScratchFile(pieces, newSize);
}

Status FileUpdate::WriteInPlace(const std::vector<FilePiece>& pieces, uint64_t newSize) {
    const std::vector<Region> regions = OverwrittenRegions(pieces, size_, newSize);
    Result<std::unique_ptr<HelperFile>> created = CreateHelperFile(path_, "backup");
    if (!created)
        return created.status();
    HelperFile& backup = **created;
    // The backup is grown to the old size without data so each region is copied to its own offset.
    if (ftruncate(backup.Descriptor(), static_cast<off_t>(size_)) != 0)
        return Failed(errno);
    // Any failure up to the sync leaves the file untouched, and the backup is unlinked when
    // created goes out of scope.
    for (const Region& region : regions)
        VELL_RETURN_IF_ERROR(
            CopyBetween(fd_.Get(), region.offset, backup.Descriptor(), region.offset, region.length));
    // Synced before the first byte of the file changes, so the old bytes are on disk before any is
    // overwritten.
    VELL_RETURN_IF_ERROR(Sync(backup.Descriptor()));

    // From here on a failure puts the old bytes back from the backup.
    Status written = Status::Ok();
    uint64_t offset = 0;
    for (const FilePiece& piece : pieces) {
        // After a failed write the remaining pieces are skipped, while offsets still advance.
        if (!piece.isRange && written.ok())
            if (const IoOutcome out = PwriteAll(fd_.Get(), piece.bytes, offset); out.error != 0)
                written = Failed(out.error);
        offset += piece.Size();
    }
    if (written.ok())
        written = SetSizeAndSync(fd_.Get(), newSize);
    if (written.ok())
        return Status::Ok();

    // Only the saved regions are copied back and the old size set again; bytes written past the
    // old end go with the truncation, and ranges were never touched.
    Status restored = Status::Ok();
    for (const Region& region : regions)
        if (restored.ok())
            restored =
                CopyBetween(backup.Descriptor(), region.offset, fd_.Get(), region.offset, region.length);
    if (restored.ok())
        restored = SetSizeAndSync(fd_.Get(), size_);
    // When restoring fails too, the backup is kept and named, and the status keeps the code of the
    // write that failed.
    if (!restored.ok()) {
        backup.Keep();
        return Status(written.code(),
                      "the file could not be restored; its old bytes are in " + backup.Path());
    }
    return written;
}

Status FileUpdate::WriteThroughScratchFile(const std::vector<FilePiece>& pieces, uint64_t newSize) {
    Result<std::unique_ptr<HelperFile>> created = CreateHelperFile(path_, "update");
    if (!created)
        return created.status();
    HelperFile& contents = **created;
    uint64_t offset = 0;
    // The file's own bytes are copied into the helper first, as the copy into place then
    // overwrites them.
    for (const FilePiece& piece : pieces) {
        if (piece.isRange) {
            VELL_RETURN_IF_ERROR(
                CopyBetween(fd_.Get(), piece.from, contents.Descriptor(), offset, piece.Size()));
        } else if (const IoOutcome out = PwriteAll(contents.Descriptor(), piece.bytes, offset);
                   out.error != 0) {
            return Failed(out.error);
        }
        offset += piece.Size();
    }
    VELL_RETURN_IF_ERROR(Sync(contents.Descriptor()));
    // The room the longer file needs is taken before the first byte of it is written.
    if (newSize > size_ && fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return Failed(errno);

    // From here on a failure can leave the file part new; the helper, holding the whole new
    // contents, is then kept and named.
    Status copied = CopyBetween(contents.Descriptor(), 0, fd_.Get(), 0, newSize);
    if (copied.ok())
        copied = SetSizeAndSync(fd_.Get(), newSize);
    if (!copied.ok()) {
        contents.Keep();
        return Status(copied.code(),
                      "the file could not be completed; its new contents are in " + contents.Path());
    }
    return Status::Ok();
}

} // namespace vell
