/*
 * Defines the curl namespace's loaded functions for the libcurl entry of the loaded libraries;
 * LoadCurl answers that namespace's Load.
 */
#include "files/http/curl_library.h"

#include "base/loaded_libraries.h"

namespace vell::files {
namespace curl {

#define VELL_LOADED_FUNCTIONS "files/http/curl_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kCurl
#include "base/loaded_library_definitions.inc"

} // namespace curl

Status LoadCurl() {
    return curl::Load();
}

} // namespace vell::files
