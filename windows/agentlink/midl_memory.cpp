// The RPC runtime's allocations for the stubs of both interfaces: the standard library's, refusing a
// block larger than the agent link allows on the other side's word (a size the peer sends can reach
// 4 GiB). A refused allocation fails the call with the runtime's out-of-memory status.
#include "agentlink/messages/framing.h"

#include <rpc.h>

#include <cstdlib>

extern "C" void* __RPC_USER MIDL_user_allocate(size_t size) {
    if (size > vell::agentlink::kMaxBlockBytes)
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

extern "C" void __RPC_USER MIDL_user_free(void* block) {
    std::free(block);
}
