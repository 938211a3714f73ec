#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "base/io.h"
#include "base/new_file.h"
#include "base/unique_fd.h"
#include "files/paths/path_utilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vell::files {
namespace {

Status ErrnoStatus() {
    return ErrnoToOSErr(errno);
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Writes to the temporary's descriptor. The written bytes start on their way to the disk at once, so
// that the file's final sync waits for less.
class DescriptorWriter final : public FileWriter {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}

    Status Write(const uint8_t* bytes, uint64_t size) override {
        const IoOutcome written = WriteAll(fd_, bytes, static_cast<size_t>(size));
        if (!written.Complete(static_cast<size_t>(size)))
            return WriteErrorToOSErr(written.error);
        ::sync_file_range(fd_, static_cast<off_t>(offset_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
        offset_ += size;
        return Status::Ok();
    }

private:
    int fd_;
    uint64_t offset_ = 0;
};

} // namespace

Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, FileReadLimit limit) {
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
    if (size > limit.maxSize)
        return limit.tooLarge;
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
    // The folder is reached as a file about to be written reaches it; the name itself is replaced, a
    // link there too, never followed.
    NewFile file;
    if (const int error = file.Open(folderPath + "/" + name, FinalLink::kReplace))
        return {error == EISDIR ? err::kNotAFile : WriteErrorToOSErr(error), WriteStage::kCreate};
    if (file.Existing() && !replace)
        return {err::kDuplicateName, WriteStage::kExisting};
    DescriptorWriter writer(file.Descriptor());
    if (Status written = writeContents(writer); !written.ok())
        return {written, WriteStage::kWrite};
    if (const int error = file.Commit(replace, true)) {
        if (error == EEXIST)
            return {err::kDuplicateName, WriteStage::kExisting};
        return {WriteErrorToOSErr(error), error == ENOSPC || error == EDQUOT || error == EIO
                                              ? WriteStage::kWrite
                                              : WriteStage::kReplace};
    }
    return {};
}

} // namespace vell::files
