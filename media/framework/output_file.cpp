#include "media/framework/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_errors.h"

namespace vell::media {

Status OutputFile::Open(const std::string& target) {
    file_ = NewFile();
    if (const int error = file_.Open(target))
        return Status(FileErrorFromErrno(error));
    const struct stat* old = file_.Existing();
    if (old && S_ISDIR(old->st_mode)) {
        file_ = NewFile();
        return Status(err::kNotAFile);
    }
    const FilePlace& place = file_.Place();
    if (old && faccessat(place.folder.Get(), place.name.c_str(), W_OK, AT_EACCESS) != 0) {
        file_ = NewFile();
        return Status(err::kWritePermissionError);
    }
    replacesData_ = old && old->st_size > 0;
    return Status::Ok();
}

Status OutputFile::Commit() {
    // A file that replaces data is on the disk before the rename, so a crash leaves one or the other. An
    // empty target (one made for a recording or an export) has nothing to lose and is not synced: the
    // sync takes about as long as writing the file.
    if (const int error = file_.Commit(true, replacesData_))
        return Status(FileErrorFromErrno(error));
    return Status::Ok();
}

} // namespace vell::media
