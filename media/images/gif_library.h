// giflib, loaded when the GIF codec is first used (base/loaded_library.inc), which calls it through the
// namespace gif (gif::DGifCloseFile(file, &error)).
#pragma once

#include <gif_lib.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::images::gif {

#define VELL_LOADED_FUNCTIONS "media/images/gif_functions.inc"
#include "base/loaded_library.inc"

} // namespace vell::images::gif
