#include "files/http/curl_library.h"

#include "base/loaded_libraries.h"

namespace vell::curl {
namespace {

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_CURL_FUNCTION(name) VELL_RETURN_IF_ERROR(ResolveFunction(libraries, #name, functions.name));
#include "files/http/curl_functions.inc"
#undef VELL_CURL_FUNCTION
    return Status::Ok();
}

const ResolvedFunctions<Functions>& TheLibrary() {
    static const ResolvedFunctions<Functions> library =
        LoadFunctions<Functions>({loaded_libraries::kCurl}, &Resolve);
    return library;
}

} // namespace

const Functions& Loaded() {
    return CheckedFunctions(TheLibrary());
}

} // namespace vell::curl

namespace vell {

Status LoadCurl() {
    return curl::TheLibrary().status;
}

} // namespace vell
