// Vell_GetMetadata in the plug-in that runs every body itself: the ID3 tags of MP3 sounds, and every
// other input by the older path, both here.
#include "core/handlers/handlers.h"
#include "media/bodies/bodies.h"

namespace vell::handlers {

int16_t Vell_GetMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) {
    return bodies::Vell_GetMetadata(functionId, env, parms, result);
}

} // namespace vell::handlers
