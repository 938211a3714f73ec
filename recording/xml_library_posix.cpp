/*
 * Loads libxml2 and initialises its parser once per process: the first call to Loaded or LoadXml
 * runs Load through a function-local static, and every later call sees that same outcome.
 */
#include "recording/xml_library.h"

#include "base/loaded_libraries.h"

namespace vell::recording::xml {
namespace {

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
// Expands to one ResolveFunction call per name listed in the functions include, filling the field
// of that name.
#define VELL_XML_FUNCTION(name) VELL_RETURN_IF_ERROR(ResolveFunction(libraries, #name, functions.name));
#include "recording/xml_functions.inc"
#undef VELL_XML_FUNCTION
    return Status::Ok();
}

ResolvedFunctions<Functions> Load() {
    ResolvedFunctions<Functions> library = LoadFunctions<Functions>({loaded_libraries::kXml2}, &Resolve);
    if (library.status.ok())
        library.functions.xmlInitParser();
    return library;
}

const ResolvedFunctions<Functions>& TheLibrary() {
    static const ResolvedFunctions<Functions> library = Load();
    return library;
}

} // namespace

const Functions& Loaded() {
    return CheckedFunctions(TheLibrary());
}

} // namespace vell::recording::xml

namespace vell::recording {

Status LoadXml() {
    return xml::TheLibrary().status;
}

} // namespace vell::recording
