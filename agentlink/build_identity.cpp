/*
 * Embeds the generated build identity text as a constant array and answers a view of it.
 */
#include "agentlink/build_identity.h"

namespace vell::agentlink {
namespace {

constexpr char kBuildIdentity[] =
#include "agentlink/build_identity.inc"
    ;

} // namespace

std::string_view BuildIdentity() {
    return kBuildIdentity;
}

} // namespace vell::agentlink
