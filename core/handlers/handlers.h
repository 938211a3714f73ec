// The handlers of the registered functions whose body runs in the plug-in, one per function, named
// after it (vell::handlers::Vell_Version). The declarations are generated from core/functions.txt; the
// definitions live with the code of each function.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

#include "core/handler_declarations.inc"
