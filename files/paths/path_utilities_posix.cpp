// The POSIX forms of the boot volume's name and the home folder (read from the settings) and the
// mapping of errno values to the system's statuses.
#include "files/paths/path_utilities.h"

#include "base/environment.h"
#include "base/error_codes.h"

#include <cerrno>
#include <cstdlib>

namespace vell::files {
namespace {

constexpr size_t kMaxVolumeNameBytes = 127;

// The errno values by name, with the number the system's own platform gives each name. The first 34
// are numbered alike on both platforms; the rest differ.
struct ErrnoName {
    int linuxValue;
    int32_t designValue;
};

constexpr ErrnoName kErrnoNames[] = {
    {EPERM, 1},
    {ESRCH, 3},
    {EINTR, 4},
    {ENXIO, 6},
    {E2BIG, 7},
    {ENOEXEC, 8},
    {EBADF, 9},
    {ECHILD, 10},
    {EDEADLK, 11},
    {ENOMEM, 12},
    {ENOTBLK, 15},
    {EBUSY, 16},
    {EEXIST, 17},
    {EXDEV, 18},
    {ENODEV, 19},
    {EISDIR, 21},
    {EINVAL, 22},
    {ENFILE, 23},
    {EMFILE, 24},
    {ENOTTY, 25},
    {ETXTBSY, 26},
    {EFBIG, 27},
    {ENOSPC, 28},
    {ESPIPE, 29},
    {EROFS, 30},
    {EMLINK, 31},
    {EPIPE, 32},
    {EDOM, 33},
    {ERANGE, 34},
    {EAGAIN, 35},
    {EINPROGRESS, 36},
    {EALREADY, 37},
    {ENOTSOCK, 38},
    {EDESTADDRREQ, 39},
    {EMSGSIZE, 40},
    {EPROTOTYPE, 41},
    {ENOPROTOOPT, 42},
    {EPROTONOSUPPORT, 43},
    {ESOCKTNOSUPPORT, 44},
    {ENOTSUP, 45},
    {EPFNOSUPPORT, 46},
    {EAFNOSUPPORT, 47},
    {EADDRINUSE, 48},
    {EADDRNOTAVAIL, 49},
    {ENETDOWN, 50},
    {ENETUNREACH, 51},
    {ENETRESET, 52},
    {ECONNABORTED, 53},
    {ECONNRESET, 54},
    {ENOBUFS, 55},
    {EISCONN, 56},
    {ENOTCONN, 57},
    {ESHUTDOWN, 58},
    {ETOOMANYREFS, 59},
    {ETIMEDOUT, 60},
    {ECONNREFUSED, 61},
    {ELOOP, 62},
    {EHOSTDOWN, 64},
    {EHOSTUNREACH, 65},
    {ENOTEMPTY, 66},
    {EUSERS, 68},
    {EDQUOT, 69},
    {ESTALE, 70},
    {EREMOTE, 71},
    {ENOLCK, 77},
    {ENOSYS, 78},
    {EOVERFLOW, 84},
    {ECANCELED, 89},
    {EIDRM, 90},
    {ENOMSG, 91},
    {EILSEQ, 92},
    {EBADMSG, 94},
    {EMULTIHOP, 95},
    {ENODATA, 96},
    {ENOLINK, 97},
    {ENOSR, 98},
    {ENOSTR, 99},
    {EPROTO, 100},
    {ETIME, 101},
    {ENOTRECOVERABLE, 104},
    {EOWNERDEAD, 105},
};

} // namespace

std::optional<std::string> GetBootVolumeName() {
    const std::string name = GetNonEmptyEnv("VELLARION_BOOT_VOLUME_NAME").value_or(kDefaultBootVolumeName);
    if (name.size() > kMaxVolumeNameBytes || name.find_first_of("/:") != std::string::npos ||
        !IsValidUTF8(name))
        return std::nullopt;
    return name;
}

std::optional<std::string> GetHomeFolderPath() {
    return GetNonEmptyEnv("HOME");
}

int32_t ErrnoToOSErr(int error) {
    if (std::optional<int32_t> status = SharedErrnoToOSErr(error))
        return *status;
    for (const ErrnoName& entry : kErrnoNames)
        if (entry.linuxValue == error)
            return 100000 + entry.designValue;
    return err::kIOError;
}

int32_t WriteErrorToOSErr(int error) {
    return error == ENOSPC || error == EDQUOT ? err::kDiskFull : ErrnoToOSErr(error);
}

} // namespace vell::files
