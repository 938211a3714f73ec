#include "files/http/curl_library.h"

namespace vell::curl {
namespace {

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_CURL_FUNCTION(name) VELL_RETURN_IF_ERROR(ResolveFunction(libraries, #name, functions.name));
#include "files/http/curl_functions.inc"
#undef VELL_CURL_FUNCTION
    return Status::Ok();
}

const ResolvedFunctions<Functions>& TheLibrary() {
    // The name of libcurl's ABI, the same since version 7.16.
    static const ResolvedFunctions<Functions> library = LoadFunctions<Functions>({"libcurl.so.4"}, &Resolve);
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
