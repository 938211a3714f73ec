// The text dump of one container stream (a body registered as no function): the agent's build of the
// dump the plug-in's developers use (files/containers/container_diagnostics.h).
#include "files/containers/container_diagnostics.h"
#include "media/bodies/bodies.h"

namespace vell::bodies {

int16_t Vell_DumpContainerStream(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                                 HostData* result) {
    return files::DumpContainerStream(functionId, env, parms, result);
}

} // namespace vell::bodies
