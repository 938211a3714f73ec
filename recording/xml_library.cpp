/*
 * Binds the xml namespace's functions through the shared definitions include, naming libxml2 as
 * the library and InitialiseParser as its preparing step; LoadXml answers xml::Load()'s status.
 */
#include "recording/xml_library.h"

#include "base/loaded_libraries.h"

namespace vell::recording {
namespace xml {
namespace {

void InitialiseParser(const Functions& functions) {
    functions.xmlInitParser();
}

} // namespace

#define VELL_LOADED_FUNCTIONS "recording/xml_functions.inc"
#define VELL_LOADED_LIBRARIES loaded_libraries::kXml2
#define VELL_LOADED_PREPARE InitialiseParser
#include "base/loaded_library_definitions.inc"

} // namespace xml

Status LoadXml() {
    return xml::Load();
}

} // namespace vell::recording
