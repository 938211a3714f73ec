// Vell_PlaySound's call in the plug-in that runs every body itself.
#include "media/bodies/bodies.h"
#include "plugin/handler_guard.h"
#include "plugin/playback_wait.h"

namespace vell::plugin {

int16_t PlaySoundCall(PlaybackContext& context) {
    return GuardedHandler<&bodies::Vell_PlaySound>(context.functionId, context.env, context.parms,
                                                   context.result);
}

} // namespace vell::plugin
