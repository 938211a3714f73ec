/*
 * Defines, in the png namespace, the functions listed in png_functions.inc, bound to the kPng
 * library.
 */
#include "media/images/png_library.h"

#include "base/loaded_libraries.h"

namespace vell::images::png {

#define VELL_LOADED_FUNCTIONS "media/images/png_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kPng
#include "base/loaded_library_definitions.inc"

} // namespace vell::images::png
