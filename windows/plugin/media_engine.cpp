// The media engine of the Windows plug-in: the Windows tree builds no media bodies, so there is no
// engine to start or stop.
#include "media/media_engine.h"

namespace vell {

bool StartMediaEngine(int16_t) {
    return true;
}

void StopMediaEngine() {}

} // namespace vell
