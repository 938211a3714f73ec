/*
 * Defines the exported C entry point through which the host calls.
 */
#include "hostapi/types.h"

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(ExternCallRecord* record) {
    (void)record;
}
