// Compiled by clang (-fms-extensions) for both Windows targets: see rpc_guard.h.
#include "windows/agentlink/rpc_guard.h"

unsigned long VellRunGuarded(VellGuardedFunction function, void* context) {
    // The code is taken in the filter: the handler's block cannot rely on the runtime handing it over.
    volatile unsigned long code = 0;
    __try {
        function(context);
    } __except (code = _exception_code(), 1) {
        return code;
    }
    return 0;
}
