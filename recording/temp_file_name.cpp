#include "recording/temp_file_name.h"

#include "base/file_access.h"
#include "base/io.h"
#include "base/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vell::recording {
namespace {

constexpr std::string_view kNameCharacters =
    "0123456789qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_-";
static_assert(kNameCharacters.size() == 64);
constexpr size_t kMaxPathLength = 1023;
constexpr int kMaxAttempts = 100;

// One random byte per character to choose; the low byte of the monotonic clock where the random
// device cannot be read.
std::vector<uint8_t> RandomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
#ifdef _WIN32
    // The C library's random device is the system's generator (rand_s).
    std::random_device device;
    for (uint8_t& byte : bytes)
        byte = uint8_t(device());
    return bytes;
#else
    UniqueFd device(RetryOnEintr([] { return ::open("/dev/random", O_RDONLY | O_CLOEXEC); }));
    if (device.Valid() && ReadAll(device.Get(), bytes.data(), count).Complete(count))
        return bytes;
    for (uint8_t& byte : bytes)
        byte = uint8_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return bytes;
#endif
}

// The folder of the names, with its closing separator: $TMPDIR or /var/tmp; on Windows the user's
// temporary folder (none when the system names none).
std::optional<std::string> TemporaryFolder() {
#ifdef _WIN32
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD units = GetTempPathW(MAX_PATH + 1, folder);
    if (units == 0 || units > MAX_PATH)
        return std::nullopt;
    return Utf8Path(std::wstring(folder, units));
#else
    const char* setting = std::getenv("TMPDIR");
    std::string folder = setting != nullptr ? setting : "/var/tmp";
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
#endif
}

std::string FillTemplate(std::string name) {
    const size_t count = size_t(std::count(name.begin(), name.end(), 'X'));
    const std::vector<uint8_t> random = RandomBytes(count);
    size_t next = 0;
    for (char& c : name)
        if (c == 'X')
            c = kNameCharacters[random[next++] & 0x3F];
    return name;
}

} // namespace

std::optional<std::string> MakeTempFileName(const std::string& nameTemplate) {
    const std::optional<std::string> found = TemporaryFolder();
    if (!found)
        return std::nullopt;
    const std::string& folder = *found;
    if (folder.size() + nameTemplate.size() > kMaxPathLength)
        return std::nullopt;
    // Only the template's X characters are replaced: the folder stays the one named.
    const bool hasRandomPart = nameTemplate.find('X') != std::string::npos;
    for (int attempt = 0; attempt < (hasRandomPart ? kMaxAttempts : 1); ++attempt) {
        std::string candidate = folder + FillTemplate(nameTemplate);
        struct stat info;
        if (LinkStatPath(candidate, info) != 0)
            return errno == ENOENT ? std::optional(std::move(candidate)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace vell::recording
