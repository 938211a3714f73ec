// OpenJPEG, loaded when the JPEG 2000 codec is first used (base/loaded_library.inc), which calls it
// through the namespace opj (opj::opj_decode(codec, stream, image)).
#pragma once

#include <openjpeg.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::images::opj {

#define VELL_LOADED_FUNCTIONS "media/images/openjpeg_functions.inc"
#include "base/loaded_library.inc"

} // namespace vell::images::opj
