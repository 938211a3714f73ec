// libexif, loaded when the EXIF data of a JPEG file is first read (base/loaded_library.inc); its
// users call it through the namespace exif (exif::exif_data_new()).
#pragma once

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-format.h>
#include <libexif/exif-ifd.h>
#include <libexif/exif-tag.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::exif {

#define VELL_LOADED_FUNCTIONS "media/bodies/metadata/exif_functions.inc"
#include "base/loaded_library.inc"

} // namespace vell::exif
