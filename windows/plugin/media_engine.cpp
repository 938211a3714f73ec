// The media engine of the Windows plug-in: the plug-in forwards every media body to its agent and runs
// no engine itself (the entry starts one only where the bodies run).
#include "media/bodies/media_engine.h"

namespace vell {

bool StartMediaEngine(int16_t) {
    return true;
}

void StopMediaEngine() {}

} // namespace vell
