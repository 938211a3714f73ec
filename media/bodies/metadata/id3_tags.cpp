#include "media/bodies/metadata/id3_tags.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_errors.h"
#include "files/operations/file_update.h"
#include "hostapi/host.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace vell::bodies {
namespace {

// Opens a plain file for reading without ever opening a FIFO or a device (opening some has effects of
// their own, and a FIFO waits for a writer): the descriptor, or the code of what kept it from opening.
Result<UniqueFd> OpenPlainFile(const std::string& path) {
    struct stat info {};
    if (StatPath(path, info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISREG(info.st_mode))
        return Status(err::kNotAFile);
    UniqueFd fd(OpenPath(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid())
        return Status(FileErrorFromErrno(errno));
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Status(err::kNotAFile); // replaced meanwhile
    return fd;
}

} // namespace

Status ID3TagSource::LoadModule() {
    if (tags_)
        return Status(err::kUnknownError, "the tag has been opened");
    Result<std::unique_ptr<id3::ID3Tags>> tags = id3::NewID3Tags();
    if (!tags)
        return tags.status();
    tags_ = std::move(*tags);
    return Status::Ok();
}

Status ID3TagSource::OpenFile(const std::string& path) {
    VELL_RETURN_IF_ERROR(LoadModule());
    // An update of the file that was cut short is completed or undone before its tag is read.
    (void)files::CompleteInterruptedUpdates(path);
    Result<UniqueFd> opened = OpenPlainFile(path);
    if (!opened)
        return opened.status();
    file_ = std::make_unique<DescriptorSource>(std::move(*opened));
    return tags_->Read(*file_);
}

Status ID3TagSource::OpenStream(id3::ID3ByteSource& data) {
    VELL_RETURN_IF_ERROR(LoadModule());
    return tags_->Read(data);
}

void ID3TagSource::CloseFile() {
    if (file_)
        file_->Close();
}

int32_t ReadID3Picture(const ID3TagSource& source, const std::string& tagName, HostBinaryData* binaryData) {
    const std::optional<id3::ID3Picture> picture = source.Tags().Picture(tagName);
    if (!picture)
        return 0;
    if (picture->streamType == 0)
        return err::kBadSoundFormat;
    try {
        return host::BinaryDataRef(binaryData)
            .Add(host::QuadChar(picture->streamType), picture->bytes.size(), picture->bytes.data());
    } catch (const host::HostError&) {
        return err::kUnknownError;
    }
}

Status WriteID3Tags(ID3TagSource& source, const std::string& path) {
    source.CloseFile();
    files::FileUpdate file;
    VELL_RETURN_IF_ERROR(file.Open(path));
    DescriptorSource current(file.Descriptor());
    Result<id3::ID3FileUpdate> update = source.Tags().PlanFileUpdate(current);
    if (!update)
        return update.status();
    std::vector<files::FilePiece> pieces = {files::FilePiece::Bytes(update->tag),
                                            files::FilePiece::Range(update->keptStart, update->keptEnd)};
    if (!update->v1Tag.empty())
        pieces.push_back(files::FilePiece::Bytes(update->v1Tag));
    return file.Write(pieces);
}

} // namespace vell::bodies
