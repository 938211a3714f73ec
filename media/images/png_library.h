// libpng, loaded when the PNG codec is first used (base/loaded_library.inc), which calls it through the
// namespace png (png::png_read_info(png, info)).
#pragma once

#include <png.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::images::png {

#define VELL_LOADED_FUNCTIONS "media/images/png_functions.inc"
#include "base/loaded_library.inc"

} // namespace vell::images::png
