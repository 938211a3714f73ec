// The host's version: the text and the small code that Init derives from the host's API version and
// version text, and the gate that accepts only the host versions this plug-in was built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vell {

// Runs InitHostVersion, then tests the code against the accepted versions.
bool CheckHostVersion(int16_t apiVersion, const char* versionText);

// Computes the version text and HostVersionCode, and creates the result text when it does not exist.
void InitHostVersion(int16_t apiVersion, const char* versionText);

// Normalises a version text in place: a non-empty text loses its first word ("Pro 16.0.1" becomes
// "16.0.1"); a text without a blank stays whole. An empty text is read from the host program itself
// (ReadHostProgramVersion).
void GetHostVersionText(char* buffer, size_t size);

// The host program's own version as a NUL-terminated text bounded by the buffer; "" when it has none.
// On Windows the executable's version resource supplies it (its first five characters unless it begins
// with "1"); POSIX hosts always pass their version text, so there it is always "".
void ReadHostProgramVersion(char* buffer, size_t size);

// The code computed at Init (0 when the version was not recognised).
uint16_t HostVersionCode();

// The code of a normalised version text under an API version.
uint16_t ComputeHostVersionCode(int16_t apiVersion, std::string_view text);

// Whether a host version code belongs to a host this plug-in was built for.
bool IsAcceptedHostVersion(uint16_t code);

} // namespace vell
