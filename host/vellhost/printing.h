// How vellhost shows a result: a text as it is (carriage returns as line ends), a number in the host's
// shortest decimal form, an embedded container one line per stream (its type and its size in bytes), a
// container by reference its reference text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostapi/types.h"

namespace vellhost {

std::string FormatResult(const HostData* value);

// Whether the result is a text in the functions' error form "$code:message" with a code other than 0
// ("$0:" is the record of no error).
bool IsErrorResult(const HostData* value);

// The main stream of a container: its first stream that is not "FNAM", "SIZE", "DPI_" or "FORK".
std::optional<std::vector<uint8_t>> MainStream(const HostData* value);

// Writes the bytes to a temporary file beside `path` and renames it into place, so that a failure leaves
// no partial file; an item there that is not a plain file is refused. Throws std::runtime_error.
void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace vellhost
