// libxml2, loaded when a recording configuration text is first read (base/shared_libraries.h): with ICU
// and liblzma, which it brings, it would otherwise be mapped and relocated at every start of the agent and
// the in-process plug-in, most of which read no such text. The Windows tree links its static build.
//
// The reader calls it through the namespace xml (xml::xmlNewParserCtxt()) once LoadXml() has succeeded.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::recording {

// Loads the library, resolves every function the reader calls and initialises the parser, once (the first
// call's outcome stands for the process). Fails with kFeatureUnsupported, naming what was missing.
Status LoadXml();

namespace xml {

#define VELL_LOADED_FUNCTIONS "recording/xml_functions.inc"
#include "base/loaded_library.inc"

} // namespace xml
} // namespace vell::recording
