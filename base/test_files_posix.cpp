/*
 * Makes the test pipe and temporary file as close-on-exec descriptors that the caller owns.
 */
#include "base/test_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vell {

std::pair<UniqueFd, UniqueFd> MakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

UniqueFd MakeTemporaryFile() {
    std::string path = (std::filesystem::temp_directory_path() / "vell-test-XXXXXX").string();
    UniqueFd fd(mkostemp(path.data(), O_CLOEXEC));
    // Unlinked at once, the file lives only as long as its open descriptors.
    if (fd.Valid())
        unlink(path.c_str());
    return fd;
}

} // namespace vell
