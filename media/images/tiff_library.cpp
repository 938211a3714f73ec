/*
 * Generates namespace tiff's loaded-library definitions for the functions tiff_functions.inc
 * lists; LoadTiff answers tiff::Load().
 */
#include "media/images/tiff_library.h"

#include "base/loaded_libraries.h"

namespace vell::images {
namespace tiff {

#define VELL_LOADED_FUNCTIONS "media/images/tiff_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kTiff
#include "base/loaded_library_definitions.inc"

} // namespace tiff

Status LoadTiff() {
    return tiff::Load();
}

} // namespace vell::images
