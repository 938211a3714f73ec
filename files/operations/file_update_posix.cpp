#include "files/operations/file_update.h"

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/file_place.h"
#include "base/io.h"
#include "base/new_file.h"
#include "base/temporary_items.h"
#include "files/operations/file_tree.h"
#include "files/paths/path_utilities.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::files {
namespace {

Status Failed(int error) {
    return Status(WriteErrorToOSErr(error));
}

Status Sync(int fd) {
    return fsync(fd) == 0 ? Status::Ok() : Failed(errno);
}

// The file cut or grown to the size, and synced.
Status SetSizeAndSync(int fd, uint64_t size) {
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
    for (const FilePiece& piece : pieces) {
        if (!piece.isRange && offset < oldSize && piece.Size() > 0)
            regions.push_back({offset, std::min(piece.Size(), oldSize - offset)});
        offset += piece.Size();
    }
    if (newSize < oldSize)
        regions.push_back({newSize, oldSize - newSize});
    return regions;
}

// The journal of an update: the helper file's first `size` bytes (the file's new contents, or its old
// bytes at their own offsets), then the regions those old bytes fill, then the file's path, then this
// record, all little-endian. A helper file becomes a journal (gets its name) only once all of it is on
// the disk, and only then is the file itself touched.
enum class JournalKind : uint32_t {
    kNewContents = 1, // completed: the file becomes the first `size` bytes
    kOldBytes = 2,    // undone: the regions get their old bytes back, the file its old size
};
struct JournalRecord {
    uint8_t magic[8];
    uint32_t kind;
    uint32_t regionCount;
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    uint64_t pathLength;
};
static_assert(offsetof(JournalRecord, magic) == 0);
static_assert(offsetof(JournalRecord, kind) == 8);
static_assert(offsetof(JournalRecord, regionCount) == 12);
static_assert(offsetof(JournalRecord, device) == 16);
static_assert(offsetof(JournalRecord, inode) == 24);
static_assert(offsetof(JournalRecord, size) == 32);
static_assert(offsetof(JournalRecord, pathLength) == 40);
static_assert(sizeof(JournalRecord) == 48);
constexpr uint8_t kJournalMagic[8] = {'V', 'E', 'L', 'L', 'J', 'R', 'N', '1'};
constexpr size_t kRegionBytes = 16;
constexpr uint64_t kMaxJournalRegions = 1u << 20;
constexpr uint64_t kMaxJournalPath = 4096;

std::vector<uint8_t> EncodeJournalTail(JournalKind kind, const struct stat& file, uint64_t size,
                                       const std::vector<Region>& regions, const std::string& path) {
    std::vector<uint8_t> tail(regions.size() * kRegionBytes + path.size() + sizeof(JournalRecord));
    uint8_t* at = tail.data();
    for (const Region& region : regions) {
        StoreLittleEndian<uint64_t>(at, region.offset);
        StoreLittleEndian<uint64_t>(at + 8, region.length);
        at += kRegionBytes;
    }
    std::memcpy(at, path.data(), path.size());
    at += path.size();
    std::memcpy(at + offsetof(JournalRecord, magic), kJournalMagic, sizeof kJournalMagic);
    StoreLittleEndian<uint32_t>(at + offsetof(JournalRecord, kind), static_cast<uint32_t>(kind));
    StoreLittleEndian<uint32_t>(at + offsetof(JournalRecord, regionCount),
                                static_cast<uint32_t>(regions.size()));
    StoreLittleEndian<uint64_t>(at + offsetof(JournalRecord, device), static_cast<uint64_t>(file.st_dev));
    StoreLittleEndian<uint64_t>(at + offsetof(JournalRecord, inode), static_cast<uint64_t>(file.st_ino));
    StoreLittleEndian<uint64_t>(at + offsetof(JournalRecord, size), size);
    StoreLittleEndian<uint64_t>(at + offsetof(JournalRecord, pathLength), path.size());
    return tail;
}

// A journal as read back: what it says to do to which file.
struct JournalContents {
    JournalKind kind;
    uint64_t device;
    uint64_t inode;
    uint64_t size;
    std::vector<Region> regions;
    std::string path;
};

// None for a file that is no whole journal.
std::optional<JournalContents> ReadJournal(int fd, uint64_t fileSize) {
    uint8_t record[sizeof(JournalRecord)];
    if (fileSize < sizeof record || !PreadAll(fd, record, fileSize - sizeof record).Complete(sizeof record) ||
        std::memcmp(record, kJournalMagic, sizeof kJournalMagic) != 0)
        return std::nullopt;
    JournalContents journal;
    const uint32_t kind = LoadLE32(record + offsetof(JournalRecord, kind));
    const uint64_t regionCount = LoadLE32(record + offsetof(JournalRecord, regionCount));
    journal.device = LoadLE64(record + offsetof(JournalRecord, device));
    journal.inode = LoadLE64(record + offsetof(JournalRecord, inode));
    journal.size = LoadLE64(record + offsetof(JournalRecord, size));
    const uint64_t pathLength = LoadLE64(record + offsetof(JournalRecord, pathLength));
    if ((kind != 1 && kind != 2) || regionCount > kMaxJournalRegions || pathLength == 0 ||
        pathLength > kMaxJournalPath || journal.size > fileSize ||
        fileSize - journal.size != regionCount * kRegionBytes + pathLength + sizeof record)
        return std::nullopt;
    journal.kind = static_cast<JournalKind>(kind);
    std::vector<uint8_t> tail(regionCount * kRegionBytes + pathLength);
    if (!PreadAll(fd, tail, journal.size).Complete(tail.size()))
        return std::nullopt;
    for (uint64_t i = 0; i < regionCount; ++i) {
        const Region region{LoadLE64(tail.data() + i * kRegionBytes),
                            LoadLE64(tail.data() + i * kRegionBytes + 8)};
        if (region.offset > journal.size || region.length > journal.size - region.offset)
            return std::nullopt;
        journal.regions.push_back(region);
    }
    journal.path.assign(reinterpret_cast<const char*>(tail.data()) + regionCount * kRegionBytes, pathLength);
    return journal;
}

// Does what the journal says to its file, if that is still the file it was written for.
Status ApplyJournal(int journalFd, const JournalContents& journal) {
    // The path holds no link: one put there since is not followed (base/file_place.h).
    UniqueFd file(OpenInFilePlace(journal.path, O_RDWR | O_NOFOLLOW, 0));
    struct stat info {};
    if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_dev) != journal.device ||
        static_cast<uint64_t>(info.st_ino) != journal.inode)
        return Status::Ok(); // gone or replaced since: nothing of it to complete
    if (journal.kind == JournalKind::kNewContents)
        VELL_RETURN_IF_ERROR(CopyFileBytes(journalFd, 0, file.Get(), 0, journal.size));
    else
        for (const Region& region : journal.regions)
            VELL_RETURN_IF_ERROR(
                CopyFileBytes(journalFd, region.offset, file.Get(), region.offset, region.length));
    return SetSizeAndSync(file.Get(), journal.size);
}

// Completes or undoes the updates whose journals lie in the folder and that no process is working on
// (a working update holds a lock on its journal). A journal is removed once its file is whole.
Status CompleteUpdatesIn(int folder) {
    Status outcome = Status::Ok();
    for (const std::string& name : TemporaryItemsOf(folder, kJournalPurpose)) {
        UniqueFd journal(openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        struct stat named {};
        if (!journal.Valid() || flock(journal.Get(), LOCK_EX | LOCK_NB) != 0 ||
            fstat(journal.Get(), &info) != 0 ||
            fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino ||
            !S_ISREG(info.st_mode))
            continue; // in use, or done by another process meanwhile
        const std::optional<JournalContents> contents =
            ReadJournal(journal.Get(), static_cast<uint64_t>(info.st_size));
        Status applied = contents ? ApplyJournal(journal.Get(), *contents) : Status::Ok();
        if (applied.ok()) {
            unlinkat(folder, name.c_str(), 0);
            fsync(folder);
        } else if (outcome.ok()) {
            outcome = Status(applied.code(), "an interrupted update could not be completed from " + name);
        }
    }
    return outcome;
}

// The helper file of an update: beside the file, or in the temporary-items folder when the file's
// folder cannot be written. It is made unnamed and locked; Seal turns it into a journal.
class Journal {
public:
    Status Create(const FilePlace& place) {
        folderPath_ = place.folderPath;
        folder_ = UniqueFd(fcntl(place.folder.Get(), F_DUPFD_CLOEXEC, 0));
        if (!folder_.Valid() || faccessat(folder_.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
            Result<std::string> temporary = TemporaryItemsFolder();
            if (!temporary)
                return temporary.status();
            folderPath_ = *temporary;
            folder_ = OpenExistingTemporaryItemsFolder();
            if (!folder_.Valid())
                return Status(err::kPermissionError);
        }
        if (const int error = file_.Create(folder_.Get(), "update", S_IRUSR | S_IWUSR))
            return Failed(error);
        if (flock(file_.Descriptor(), LOCK_EX) != 0)
            return Failed(errno);
        return Status::Ok();
    }

    int Descriptor() const { return file_.Descriptor(); }
    std::string Path() const { return folderPath_ + "/" + file_.TemporaryName(); }
    void Keep() { file_.Keep(); }

    // Writes the rest of the journal behind its first `size` bytes and gives it its name, all of it on
    // the disk before the file is touched.
    Status Seal(JournalKind kind, const struct stat& file, uint64_t size, const std::vector<Region>& regions,
                const std::string& path) {
        const std::vector<uint8_t> tail = EncodeJournalTail(kind, file, size, regions, path);
        if (const IoOutcome out = PwriteAll(Descriptor(), tail, size); out.error != 0)
            return Failed(out.error);
        VELL_RETURN_IF_ERROR(Sync(Descriptor()));
        if (const int error = file_.NameTemporarily(kJournalPurpose))
            return Failed(error);
        return Sync(folder_.Get());
    }

private:
    UniqueFd folder_;
    std::string folderPath_;
    TemporaryFile file_;
};

// The journals of the folder, and of the temporary-items folder when that one cannot be written.
Status CompleteUpdatesAround(const UniqueFd& folder) {
    Status outcome = folder.Valid() ? CompleteUpdatesIn(folder.Get()) : Status::Ok();
    // A folder the user cannot write had its journals kept in the temporary-items folder.
    if (!folder.Valid() || faccessat(folder.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const UniqueFd items = OpenExistingTemporaryItemsFolder();
        if (items.Valid())
            if (Status completed = CompleteUpdatesIn(items.Get()); outcome.ok())
                outcome = completed;
    }
    return outcome;
}

} // namespace

Status CompleteInterruptedUpdates(const std::string& path) {
    FilePlace place;
    if (ResolveFilePlace(path, FinalLink::kFollow, place) != 0)
        place.folder.Reset();
    return CompleteUpdatesAround(place.folder);
}

Status CompleteInterruptedUpdatesIn(int folder) {
    return CompleteUpdatesIn(folder);
}

Status FileUpdate::Open(const std::string& path) {
    // The file is reached as every file to be written is (base/file_place.h): another user's link in a
    // shared folder does not choose it. A device or a FIFO is never opened: opening some has effects of
    // its own.
    if (const int error = ResolveFilePlace(path, FinalLink::kFollow, place_))
        return Failed(error);
    struct stat info {};
    if (fstatat(place_.folder.Get(), place_.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed(errno);
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    path_ = (place_.folderPath == "/" ? "" : place_.folderPath) + "/" + place_.name;
    // An update of this file that was cut short is completed or undone before its contents are read.
    VELL_RETURN_IF_ERROR(CompleteUpdatesAround(place_.folder));
    fd_ = UniqueFd(openat(place_.folder.Get(), place_.name.c_str(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_.Valid())
        return Failed(errno);
    if (fstat(fd_.Get(), &info) != 0)
        return Failed(errno);
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    identity_ = info;
    size_ = static_cast<uint64_t>(info.st_size);
    return Status::Ok();
}

Status FileUpdate::Write(const std::vector<FilePiece>& pieces) {
    if (!fd_.Valid())
        return Status(err::kParamError);
    uint64_t newSize = 0;
    bool rangesStay = true;
    for (const FilePiece& piece : pieces) {
        if (piece.isRange && (piece.from > piece.to || piece.to > size_))
            return Status(err::kParamError, "a range beyond the end of the file");
        if (piece.isRange && piece.from != newSize)
            rangesStay = false;
        newSize += piece.Size();
    }
    return rangesStay ? WriteInPlace(pieces, newSize) : WriteThroughScratchFile(pieces, newSize);
}

Status FileUpdate::WriteInPlace(const std::vector<FilePiece>& pieces, uint64_t newSize) {
    const std::vector<Region> regions = OverwrittenRegions(pieces, size_, newSize);
    Journal backup;
    VELL_RETURN_IF_ERROR(backup.Create(place_));
    if (ftruncate(backup.Descriptor(), static_cast<off_t>(size_)) != 0)
        return Failed(errno);
    for (const Region& region : regions)
        VELL_RETURN_IF_ERROR(
            CopyFileBytes(fd_.Get(), region.offset, backup.Descriptor(), region.offset, region.length));
    VELL_RETURN_IF_ERROR(backup.Seal(JournalKind::kOldBytes, identity_, size_, regions, path_));

    // From here on a failure puts the old bytes back from the backup; so does the next open after an
    // end of the process.
    Status written = Status::Ok();
    uint64_t offset = 0;
    for (const FilePiece& piece : pieces) {
        if (!piece.isRange && written.ok())
            if (const IoOutcome out = PwriteAll(fd_.Get(), piece.bytes, offset); out.error != 0)
                written = Failed(out.error);
        offset += piece.Size();
    }
    if (written.ok())
        written = SetSizeAndSync(fd_.Get(), newSize);
    if (written.ok())
        return Status::Ok();

    Status restored = Status::Ok();
    for (const Region& region : regions)
        if (restored.ok())
            restored =
                CopyFileBytes(backup.Descriptor(), region.offset, fd_.Get(), region.offset, region.length);
    if (restored.ok())
        restored = SetSizeAndSync(fd_.Get(), size_);
    if (!restored.ok()) {
        backup.Keep();
        return Status(written.code(),
                      "the file could not be restored; its old bytes are in " + backup.Path());
    }
    return written;
}

Status FileUpdate::WriteThroughScratchFile(const std::vector<FilePiece>& pieces, uint64_t newSize) {
    Journal contents;
    VELL_RETURN_IF_ERROR(contents.Create(place_));
    uint64_t offset = 0;
    for (const FilePiece& piece : pieces) {
        if (piece.isRange) {
            VELL_RETURN_IF_ERROR(
                CopyFileBytes(fd_.Get(), piece.from, contents.Descriptor(), offset, piece.Size()));
        } else if (const IoOutcome out = PwriteAll(contents.Descriptor(), piece.bytes, offset);
                   out.error != 0) {
            return Failed(out.error);
        }
        offset += piece.Size();
    }
    // The room the longer file needs is taken before the first byte of it is written.
    if (newSize > size_ && fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return Failed(errno);
    VELL_RETURN_IF_ERROR(contents.Seal(JournalKind::kNewContents, identity_, newSize, {}, path_));

    // From here on the journal completes the file should this process end before it does.
    Status copied = CopyFileBytes(contents.Descriptor(), 0, fd_.Get(), 0, newSize);
    if (copied.ok())
        copied = SetSizeAndSync(fd_.Get(), newSize);
    if (!copied.ok()) {
        contents.Keep();
        return Status(copied.code(),
                      "the file could not be completed; its new contents are in " + contents.Path());
    }
    return Status::Ok();
}

} // namespace vell::files
