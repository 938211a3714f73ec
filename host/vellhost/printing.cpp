#include "printing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/fourcc.h"
#include "base/io.h"
#include "hostapi/host.h"

namespace vellhost {

namespace {

// Streams that describe the data rather than hold it.
constexpr std::array kDescriptiveStreams = {vell::FourCC("FNAM"), vell::FourCC("SIZE"), vell::FourCC("DPI_"),
                                            vell::FourCC("FORK")};

std::string WithLineEnds(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

} // namespace

std::string FormatResult(const HostData* value) {
    host::ConstDataRef data(value);
    if (data.GetNativeType() == kNativeBinary) {
        host::ConstBinaryDataRef binary = data.GetBinaryData();
        std::string lines;
        for (int32_t i = 0; i < binary.GetCount(); ++i)
            lines += (i > 0 ? "\n" : "") + vell::FourCC(binary.GetTypeCode(i)).Text() + " " +
                     std::to_string(binary.GetSize(i));
        if (!lines.empty())
            return lines;
    }
    return WithLineEnds(data.GetAsText().ToUTF8());
}

std::optional<std::vector<uint8_t>> MainStream(const HostData* value) {
    host::ConstBinaryDataRef binary = host::ConstDataRef(value).GetBinaryData();
    for (int32_t i = 0; i < binary.GetCount(); ++i) {
        const vell::FourCC type(binary.GetTypeCode(i));
        if (std::find(kDescriptiveStreams.begin(), kDescriptiveStreams.end(), type) ==
            kDescriptiveStreams.end())
            return binary.GetBytes(i);
    }
    return std::nullopt;
}

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path target(path);
    std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    };
    if (vell::IoOutcome written = vell::WriteAll(fd, bytes); !written.Complete(bytes.size()))
        fail(written.error);
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    }
}

} // namespace vellhost
