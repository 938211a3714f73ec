/*
 * Defines the gif namespace's loaded functions by expanding the shared definitions with
 * gif_functions.inc and kGif.
 */
#include "media/images/gif_library.h"

#include "base/loaded_libraries.h"

namespace vell::images::gif {

#define VELL_LOADED_FUNCTIONS "media/images/gif_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kGif
#include "base/loaded_library_definitions.inc"

} // namespace vell::images::gif
