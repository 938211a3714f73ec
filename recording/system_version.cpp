/*
 * Reads the system version from VELLARION_SYSTEM_VERSION, using 10.14.6 when it is unset or empty.
 * It compares that version with a wanted one component by component, stopping at the first that
 * differs or is -1.
 */
#include "recording/system_version.h"

#include "base/environment.h"
#include "recording/engine_status.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vell::recording {
namespace {

constexpr const char* kDefaultSystemVersion = "10.14.6";

std::string SystemVersionText() {
    return GetNonEmptyEnv("VELLARION_SYSTEM_VERSION").value_or(kDefaultSystemVersion);
}

} // namespace

int32_t SystemVersionAtLeast(int32_t major, int32_t minor, int32_t patch) {
    // The first 127 characters, read as "%d.%d.%d"; what is not there stays 0.
    const std::string text = SystemVersionText().substr(0, 127);
    std::array<int, 3> system{};
    // sscanf stops at the first part it cannot read, so 10.5 leaves the patch at 0, and text
    // without a leading number leaves 0.0.0.
    std::sscanf(text.c_str(), "%d.%d.%d", &system[0], &system[1], &system[2]);
    const std::array<int32_t, 3> wanted{major, minor, patch};
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == -1 || system[i] > wanted[i])
            return err::kNoError;
        if (system[i] < wanted[i])
            return err::kSystemVersionTooOld;
    }
    return err::kNoError;
}

} // namespace vell::recording
