/*
 * Defines the libjpeg functions listed in jpeg_functions.inc, bound to the kJpeg entry of the
 * loaded libraries.
 */
#include "media/images/jpeg_library.h"

#include "base/loaded_libraries.h"

namespace vell::images::jpeg {

#define VELL_LOADED_FUNCTIONS "media/images/jpeg_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kJpeg
#include "base/loaded_library_definitions.inc"

} // namespace vell::images::jpeg
