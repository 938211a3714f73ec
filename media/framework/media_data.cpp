#include "media/framework/media_data.h"

#include <cerrno>
#include <cstring>

#include "base/file_access.h"
#include "base/file_errors.h"
#include "base/io.h"

namespace vell::media {
namespace {

// Reads of fewer bytes than kSmallReadBytes go through a window of kWindowBytes read ahead: one system
// call serves the many small packets that follow one another in a file; larger reads go straight to the
// caller's buffer.
constexpr size_t kWindowBytes = 256 * 1024;
constexpr size_t kSmallReadBytes = 32 * 1024;

} // namespace

Result<OpenedFile> OpenForReading(const std::string& path) {
    // Only a regular file is media. Anything else is refused before it is opened (opening a FIFO waits
    // for a writer, opening a device may have effects of its own), and the open does not block in case
    // the item is replaced in between: what was opened is checked again.
    struct stat info;
    if (StatPath(path, info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Status(FileErrorFromErrno(errno));
    OpenedFile file{UniqueFd(fd), {}};
    if (fstat(fd, &file.info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISREG(file.info.st_mode))
        return Status(err::kNotAFile);
    return file;
}

Result<uint16_t> MediaDataReader::RefIndexOf(uint32_t descriptionIndex) const {
    const SampleDescription* description = media_.Description(descriptionIndex);
    if (!description)
        return Status(err::kInvalidSampleDescriptionIndex);
    const uint16_t refIndex = description->dataRefIndex;
    if (refIndex == 0 || refIndex > media_.dataRefs.size())
        return Status(err::kBadDataRefIndex);
    return refIndex;
}

Status MediaDataReader::Read(uint32_t descriptionIndex, uint64_t offset, std::span<uint8_t> out) {
    Result<uint16_t> index = RefIndexOf(descriptionIndex);
    if (!index)
        return index.status();
    const uint16_t refIndex = *index;
    const DataRef& ref = media_.dataRefs[refIndex - 1];
    if (ref.kind == DataRef::Kind::kMemory) {
        if (!ref.bytes || offset > ref.bytes->size() || out.size() > ref.bytes->size() - offset)
            return Status(err::kEndOfFile);
        if (!out.empty()) // a sample may hold no bytes, and then has no buffer
            std::memcpy(out.data(), ref.bytes->data() + offset, out.size());
        return Status::Ok();
    }
    auto found = files_.find(refIndex);
    if (found == files_.end()) {
        Result<OpenedFile> file = OpenForReading(ref.path);
        if (!file)
            return Status(file.code(), "Could not open the sound's data: " + ref.path);
        found = files_.emplace(refIndex, std::move(file->fd)).first;
    }
    if (out.size() < kSmallReadBytes)
        return ReadThroughWindow(refIndex, found->second.Get(), offset, out);
    const IoOutcome outcome = PreadAll(found->second.Get(), out, offset);
    if (outcome.error != 0)
        return Status(FileErrorFromErrno(outcome.error));
    if (outcome.done != out.size())
        return Status(err::kEndOfFile);
    return Status::Ok();
}

Status MediaDataReader::ReadThroughWindow(uint16_t refIndex, int fd, uint64_t offset,
                                          std::span<uint8_t> out) {
    const auto holds = [&] {
        return windowRef_ == refIndex && offset >= windowOffset_ &&
               offset - windowOffset_ <= window_.size() &&
               out.size() <= window_.size() - (offset - windowOffset_);
    };
    if (!holds()) {
        windowRef_ = 0;
        window_.resize(kWindowBytes);
        const IoOutcome outcome = PreadAll(fd, window_, offset);
        if (outcome.error != 0) {
            window_.clear();
            return Status(FileErrorFromErrno(outcome.error));
        }
        // Short at the file's end: the window holds what there is.
        window_.resize(outcome.done);
        windowRef_ = refIndex;
        windowOffset_ = offset;
        if (!holds())
            return Status(err::kEndOfFile);
    }
    if (!out.empty())
        std::memcpy(out.data(), window_.data() + (offset - windowOffset_), out.size());
    return Status::Ok();
}

Result<uint64_t> MediaDataReader::DataSize(uint32_t descriptionIndex) {
    Result<uint16_t> index = RefIndexOf(descriptionIndex);
    if (!index)
        return index.status();
    const uint16_t refIndex = *index;
    const DataRef& ref = media_.dataRefs[refIndex - 1];
    if (ref.kind == DataRef::Kind::kMemory)
        return uint64_t(ref.bytes ? ref.bytes->size() : 0);
    if (auto known = sizes_.find(refIndex); known != sizes_.end())
        return known->second;
    struct stat info {};
    if (StatPath(ref.path, info) != 0)
        return Status(FileErrorFromErrno(errno), "Could not open the sound's data: " + ref.path);
    sizes_[refIndex] = uint64_t(info.st_size);
    return uint64_t(info.st_size);
}

Status MediaDataReader::ReadSamples(const SampleRun& run, uint32_t first, uint32_t count, Bytes& out) {
    const uint64_t bytes = uint64_t(count) * run.size;
    const uint64_t offset = run.offset + uint64_t(first) * run.size;
    // Sizes come from the file: what the data cannot hold is refused before memory is taken for it.
    Result<uint64_t> available = DataSize(run.description);
    if (!available)
        return available.status();
    if (offset > *available || bytes > *available - offset)
        return Status(err::kEndOfFile);
    out.resize(bytes);
    return Read(run.description, offset, out);
}

} // namespace vell::media
