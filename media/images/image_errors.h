// Error codes of the image functions that the shared error table does not hold yet.
#pragma once

#include <cstdint>

namespace vell::images {

// The importer looked at the data and found it is not an image of its format.
inline constexpr int32_t kImageDataNotValid = -989;

} // namespace vell::images
