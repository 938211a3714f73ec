/*
 * Makes the test pipe, with a 65536-byte buffer, and the temporary file as binary descriptors that
 * child processes do not inherit.
 */
#include "base/test_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

namespace vell {

std::pair<UniqueFd, UniqueFd> MakePipe() {
    int ends[2];
    if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0)
        return {};
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

UniqueFd MakeTemporaryFile() {
    std::random_device random;
    // _O_EXCL refuses a name already in use, so a clash only moves on to another random name;
    // after 100 attempts an invalid descriptor is answered.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("vell-test-" + std::to_string(random()));
        // _O_TEMPORARY: the system deletes the file when its last descriptor is closed.
        int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
                        _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            return UniqueFd(fd);
    }
    return UniqueFd();
}

} // namespace vell
