#include "media/framework/output_file.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_errors.h"

namespace vell::media {

namespace {

constexpr int kBesideNames = 100;

// "take.wav": "take (recording).wav", then "take (recording 2).wav" and on.
std::vector<std::string> RecordingNamesBeside(const std::string& name) {
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::vector<std::string> names;
    for (int n = 1; n <= kBesideNames; ++n)
        names.push_back(stem + " (recording" + (n == 1 ? std::string() : " " + std::to_string(n)) + ")" +
                        extension);
    return names;
}

} // namespace

Status OutputFile::Open(const std::string& target, InLockedFolder locked, EmptyTarget empty,
                        TargetWithData withData) {
    file_ = NewFile();
    inPlace_.Reset();
    besideName_.clear();
    if (const int error = file_.Open(target)) {
        const struct stat* old = file_.Existing();
        if (error == EACCES && old && S_ISREG(old->st_mode) && locked == InLockedFolder::kWriteInPlace)
            return OpenInPlace(*old);
        return Status(FileErrorFromErrno(error));
    }
    const struct stat* old = file_.Existing();
    const FilePlace& place = file_.Place();
    if (old && faccessat(place.folder.Get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
        file_ = NewFile();
        return Status(err::kWritePermissionError);
    }
    if (old && S_ISREG(old->st_mode) && old->st_size == 0 && empty == EmptyTarget::kWriteInPlace)
        return OpenInPlace(*old);
    replacesData_ = old && old->st_size > 0;
    if (replacesData_ && withData == TargetWithData::kNamedBeside)
        besideName_ = file_.NameBeside(RecordingNamesBeside(file_.Place().name));
    return Status::Ok();
}

Status OutputFile::OpenInPlace(const struct stat& old) {
    const FilePlace& place = file_.Place();
    if (faccessat(place.folder.Get(), place.name.c_str(), W_OK, AT_EACCESS) != 0)
        return Status(err::kWritePermissionError);
    const int fd =
        openat(place.folder.Get(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Status(FileErrorFromErrno(errno));
    UniqueFd opened(fd);
    // Still the file that was looked at, and a regular one: nothing else is emptied.
    struct stat now {};
    if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != old.st_ino || now.st_dev != old.st_dev)
        return Status(err::kFileBusy);
    if (ftruncate(fd, 0) != 0)
        return Status(FileErrorFromErrno(errno));
    inPlace_ = std::move(opened);
    return Status::Ok();
}

Status OutputFile::Commit() {
    if (inPlace_.Valid()) {
        if (close(inPlace_.Release()) != 0)
            return Status(FileErrorFromErrno(errno));
        return Status::Ok();
    }
    // A file that replaces data is on the disk before the rename, so a crash leaves one or the other. An
    // empty target (one made for a recording or an export) has nothing to lose and is not synced: the
    // sync takes about as long as writing the file.
    besideName_.clear();
    if (const int error = file_.Commit(true, replacesData_))
        return Status(FileErrorFromErrno(error));
    return Status::Ok();
}

} // namespace vell::media
