/*
 * Loads libtiff and resolves each function tiff_functions.inc lists, stopping at the first name
 * that fails. The outcome is kept in one function-local static that Loaded and LoadTiff both read.
 */
#include "media/images/tiff_library.h"

#include "base/loaded_libraries.h"

namespace vell::images::tiff {
namespace {

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_TIFF_FUNCTION(name) VELL_RETURN_IF_ERROR(ResolveFunction(libraries, #name, functions.name));
#include "media/images/tiff_functions.inc"
#undef VELL_TIFF_FUNCTION
    return Status::Ok();
}

const ResolvedFunctions<Functions>& TheLibrary() {
    // Initialized once, also under concurrent first calls, so every later call sees the same
    // functions and status.
    static const ResolvedFunctions<Functions> library =
        LoadFunctions<Functions>({loaded_libraries::kTiff}, &Resolve);
    return library;
}

} // namespace

const Functions& Loaded() {
    return CheckedFunctions(TheLibrary());
}

} // namespace vell::images::tiff

namespace vell::images {

Status LoadTiff() {
    return tiff::TheLibrary().status;
}

} // namespace vell::images
