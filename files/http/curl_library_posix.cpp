#include "files/http/curl_library.h"

#include <cstdlib>

namespace vell::curl {
namespace {

struct Library {
    Functions functions;
    Status status;
};

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_CURL_FUNCTION(name)                                                                             \
    functions.name = reinterpret_cast<decltype(&::name)>(libraries.Symbol(#name));                           \
    if (functions.name == nullptr)                                                                           \
        return Status(err::kFeatureUnsupported, "libcurl has no function " #name ".");
#include "files/http/curl_functions.inc"
#undef VELL_CURL_FUNCTION
    return Status::Ok();
}

Library Load() {
    // The name of libcurl's ABI, the same since version 7.16.
    Result<SharedLibraries> libraries = SharedLibraries::Load({"libcurl.so.4"});
    Library library;
    library.status = libraries.ok() ? Resolve(*libraries, library.functions) : libraries.status();
    if (library.status.ok())
        libraries->KeepLoaded();
    return library;
}

const Library& TheLibrary() {
    static const Library library = Load();
    return library;
}

} // namespace

const Functions& Loaded() {
    const Library& library = TheLibrary();
    // The download checks LoadCurl() first: a call without the library is a fault of ours.
    if (!library.status.ok())
        std::abort();
    return library.functions;
}

} // namespace vell::curl

namespace vell {

Status LoadCurl() {
    return curl::TheLibrary().status;
}

} // namespace vell
