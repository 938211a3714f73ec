/*
 * Defines the OpenJPEG functions listed in openjpeg_functions.inc, bound to the kOpenjpeg entry of
 * the loaded libraries.
 */
#include "media/images/openjpeg_library.h"

#include "base/loaded_libraries.h"

namespace vell::images::opj {

#define VELL_LOADED_FUNCTIONS "media/images/openjpeg_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kOpenjpeg
#include "base/loaded_library_definitions.inc"

} // namespace vell::images::opj
