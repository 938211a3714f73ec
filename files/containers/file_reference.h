// The reference text that stores a file in a container by reference, and the removal of temporary files
// named by records.
#pragma once

#include "base/status.h"

#include "core/shared/file_location.h"
#include "hostapi/types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vell::files {

// The longest reference text (its three lines together).
inline constexpr size_t kMaxReferenceTextSize = 16383;

// The reference text of an existing item: "size:<width>,<height>", the reference relative to the
// database's folder ("<kind>:<name>" for a hosted database, or when the item's volume is not mounted),
// and the absolute reference ("<kind>mac:/<volume>/..."), separated by carriage returns.
// Answers 0, or the item's existence status, the database's status, or -1410 for a text too long.
Status FileReferenceText(const XFileSpec& location, const char* kind, uint16_t width, uint16_t height,
                         std::string& text);

// The result := a container that stores the item by reference (its reference text). Nothing is set on
// failure; answers FileReferenceText's status or the host's.
Status WriteFileReference(HostData* result, const XFileSpec& location, const char* kind, uint16_t width,
                          uint16_t height);

// Removes the file a record names (when its path can be written) and releases the record.
void DeleteTempFileSpec(std::unique_ptr<XFileSpec> location);

} // namespace vell::files
