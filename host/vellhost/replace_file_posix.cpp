#include "printing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/io.h"
#include "base/unique_fd.h"

namespace vellhost {

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path target(path);
    std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    vell::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid())
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    auto fail = [&](int error) {
        fd.Reset();
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    };
    if (vell::IoOutcome written = vell::WriteAll(fd.Get(), bytes); !written.Complete(bytes.size()))
        fail(written.error);
    // mkostemp makes the file private; give it the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.Get(), 0666 & ~mask) != 0 || ::fsync(fd.Get()) != 0 || ::close(fd.Release()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0)
        fail(errno);
}

} // namespace vellhost
