#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "files/paths/path_utilities.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <optional>

namespace vell {
namespace {

constexpr int kTemporaryNameTries = 32;

Status ErrnoStatus() {
    return ErrnoToOSErr(errno);
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A new, empty file of a name no other item has in the folder, to be renamed later.
struct TemporaryFile {
    UniqueFd fd;
    std::string name;
};

std::optional<TemporaryFile> CreateTemporaryFile(int folder, mode_t mode, Status& status) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            random = static_cast<uint64_t>(::getpid()) << 32 | static_cast<uint64_t>(i);
        char name[40];
        std::snprintf(name, sizeof name, ".vellarion-%016" PRIx64 ".tmp", random);
        int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0)
            return TemporaryFile{UniqueFd(fd), name};
        if (errno != EEXIST) {
            status = ErrnoStatus();
            return std::nullopt;
        }
    }
    status = err::kDuplicateName;
    return std::nullopt;
}

// Renames without replacing an item that exists: atomically where the file system can, else by a new
// link (which fails on an existing name) and the removal of the old one.
int RenameNoReplace(int folder, const char* from, const char* to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(folder, from, folder, to, 0) != 0)
        return -1;
    ::unlinkat(folder, from, 0);
    return 0;
}

// Writes to the temporary's descriptor. The written bytes start on their way to the disk at once, so
// that the file's final sync waits for less.
class DescriptorWriter final : public FileWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}

    Status Write(const uint8_t* bytes, uint64_t size) override {
        const IoOutcome written = WriteAll(fd_, bytes, static_cast<size_t>(size));
        if (!written.Complete(static_cast<size_t>(size)))
            return ErrnoToOSErr(written.error);
        ::sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
        offset_ += size;
        return Status::Ok();
    }

private:
    int fd_;
    uint64_t offset_ = 0;
};

} // namespace

Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, uint64_t maxSize) {
    // Devices and FIFOs are refused before they are opened (opening some has effects of its own); the
    // open does not block and is checked again, in case the item changed in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return ErrnoStatus();
    if (!S_ISREG(info.st_mode))
        return err::kNotAFile;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return ErrnoStatus();
    if (::fstat(fd.Get(), &info) != 0)
        return ErrnoStatus();
    if (!S_ISREG(info.st_mode))
        return err::kNotAFile;
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > maxSize)
        return err::kMemoryFull;
    // Every byte is read into the buffer, so it is not zero-filled first; a failed read releases it.
    if (Status status = buffer.AllocateForOverwrite(size); !status.ok())
        return status;
    const IoOutcome read = ReadAll(fd.Get(), buffer.Data(), static_cast<size_t>(size));
    if (!read.Complete(static_cast<size_t>(size))) {
        buffer.Free();
        return read.error != 0 ? ErrnoToOSErr(read.error)
                               : err::kIOError; // else the file is shorter than it was
    }
    return 0;
}

WriteOutcome WriteFileAtomically(const std::string& folderPath, const std::string& name,
                                 const std::function<Status(FileWriter& file)>& writeContents, bool replace) {
    if (!IsPlainName(name))
        return {err::kBadName, WriteStage::kCreate};
    UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return {ErrnoStatus(), WriteStage::kCreate};

    struct stat existing {};
    const bool exists = ::fstatat(folder.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !replace)
        return {err::kDuplicateName, WriteStage::kExisting};
    // A replaced file keeps its permissions; a new one gets those a newly created file gets.
    struct stat target {};
    const bool keepMode =
        exists && ::fstatat(folder.Get(), name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode);

    Status status;
    std::optional<TemporaryFile> temporary = CreateTemporaryFile(folder.Get(), 0666, status);
    if (!temporary)
        return {status, WriteStage::kCreate};
    auto fail = [&](Status failure, WriteStage stage) {
        ::unlinkat(folder.Get(), temporary->name.c_str(), 0);
        return WriteOutcome{failure, stage};
    };

    if (keepMode && ::fchmod(temporary->fd.Get(), target.st_mode & 07777) != 0)
        return fail(ErrnoStatus(), WriteStage::kCreate);
    DescriptorWriter writer(temporary->fd.Get());
    if (Status written = writeContents(writer); !written.ok())
        return fail(written, WriteStage::kWrite);
    if (::fsync(temporary->fd.Get()) != 0 || ::close(temporary->fd.Release()) != 0)
        return fail(ErrnoStatus(), WriteStage::kWrite);

    if (replace) {
        if (::renameat(folder.Get(), temporary->name.c_str(), folder.Get(), name.c_str()) != 0)
            return fail(ErrnoStatus(), WriteStage::kReplace);
    } else if (RenameNoReplace(folder.Get(), temporary->name.c_str(), name.c_str()) != 0) {
        const bool appeared = errno == EEXIST;
        return fail(appeared ? err::kDuplicateName : ErrnoStatus(),
                    appeared ? WriteStage::kExisting : WriteStage::kReplace);
    }
    ::fsync(folder.Get()); // the new name on disk; a failure here loses nothing that was there
    return {};
}

} // namespace vell
