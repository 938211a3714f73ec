// Vell_Normalize: Vell_Amplify with the factor and the ceiling -1, so that the loudest sample reaches full
// scale; its failures read under this function's own name.
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/amplify_sound.h"

namespace vell::bodies::work {

Status Vell_Normalize(ContainerResult result, sound::MovieHolder& sound) {
    return AmplifyIntoResult(result, sound, -1, -1);
}

} // namespace vell::bodies::work
