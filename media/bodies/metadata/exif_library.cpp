/*
 * Instantiates the loaded-library definitions for the functions listed in exif_functions.inc,
 * bound to the kExif library entry.
 */
#include "media/bodies/metadata/exif_library.h"

#include "base/loaded_libraries.h"

namespace vell::exif {

#define VELL_LOADED_FUNCTIONS "media/bodies/metadata/exif_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kExif
#include "base/loaded_library_definitions.inc"

} // namespace vell::exif
