// The operations of the host's plug-in API, declared in C: one per row of the host API catalogue
// (host/api/catalogue.txt). Every operation but those the catalogue marks `norecord` takes the host's
// error record last.
#pragma once

#include "hostapi/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#include "hostapi/fm_api_declarations.inc"

#ifdef __cplusplus
}
#endif
