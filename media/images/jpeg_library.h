// libjpeg(-turbo), loaded when the JPEG codec is first used (base/loaded_library.inc), which calls it
// through the namespace jpeg (jpeg::jpeg_read_header(&info, TRUE)).
#pragma once

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::images::jpeg {

#define VELL_LOADED_FUNCTIONS "media/images/jpeg_functions.inc"
#include "base/loaded_library.inc"

} // namespace vell::images::jpeg
