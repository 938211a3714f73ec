// Runs an RPC call so that a failure raised as an exception (the RPC runtime raises the status of a
// failed call: 1722 no server, 1727 a broken call, a fault of the peer) comes back as a status instead of
// ending the process. The guard is one small C unit compiled by clang, which has the structured
// exception handling that GCC lacks; everything else stays GCC code and the stubs stay widl's.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VellGuardedFunction)(void* context);

// Runs function(context): 0 when it returned, else the code of the exception raised in it.
unsigned long VellRunGuarded(VellGuardedFunction function, void* context);

#ifdef __cplusplus
}

#include <cstdint>
#include <type_traits>

namespace vell::winlink {

// Runs the callable under the guard: 0 when it returned, else the code of the exception raised in it.
template <typename Call>
uint32_t RunGuarded(Call&& call) {
    using Callable = std::remove_reference_t<Call>;
    return VellRunGuarded([](void* context) { (*static_cast<Callable*>(context))(); }, &call);
}

} // namespace vell::winlink
#endif
