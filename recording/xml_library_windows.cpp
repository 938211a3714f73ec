#include "recording/xml_library.h"

namespace vell::recording::xml {
namespace {

// The Windows tree links libxml2's static library: the functions are there from the start.
Functions Linked() {
    Functions functions;
#define VELL_XML_FUNCTION(name) functions.name = &::name;
#include "recording/xml_functions.inc"
#undef VELL_XML_FUNCTION
    functions.xmlInitParser();
    return functions;
}

} // namespace

const Functions& Loaded() {
    static const Functions functions = Linked();
    return functions;
}

} // namespace vell::recording::xml

namespace vell::recording {

Status LoadXml() {
    (void)xml::Loaded();
    return Status::Ok();
}

} // namespace vell::recording
