#include "media/images/tiff_library.h"

namespace vell::images::tiff {
namespace {

// The Windows tree links libtiff's static library: the functions are there from the start.
Functions Linked() {
    Functions functions;
#define VELL_TIFF_FUNCTION(name) functions.name = &::name;
#include "media/images/tiff_functions.inc"
#undef VELL_TIFF_FUNCTION
    return functions;
}

} // namespace

const Functions& Loaded() {
    static const Functions functions = Linked();
    return functions;
}

} // namespace vell::images::tiff

namespace vell::images {

Status LoadTiff() {
    (void)tiff::Loaded();
    return Status::Ok();
}

} // namespace vell::images
