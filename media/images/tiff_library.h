// libtiff, loaded when the TIFF codec first opens a file (base/shared_libraries.h): with the codecs'
// libraries it brings (libwebp, libzstd, libLerc, libjbig, libdeflate) it would otherwise be mapped and
// relocated at every start of the agent and the in-process plug-in. The Windows tree links its static
// build.
//
// The codec calls it through the namespace tiff (tiff::TIFFClose(file)) once LoadTiff() has succeeded.
#pragma once

#include <tiffio.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::images {

// Loads the library and resolves every function the codec calls, once (the first call's outcome stands
// for the process). Fails with kFeatureUnsupported, naming what was missing.
Status LoadTiff();

namespace tiff {

#define VELL_LOADED_FUNCTIONS "media/images/tiff_functions.inc"
#include "base/loaded_library.inc"

} // namespace tiff
} // namespace vell::images
