// The metadata functions' work below their handlers.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell {

// Vell_GetMetadata: the ID3 tags of an MP3 sound stored in the container parameter, or of a referenced
// file whose name ends in ".mp3"; every other input goes to `otherInputs` with the call's arguments (the
// plug-in forwards it to the agent, the body in the agent takes the older path). Reports through the
// last-error record.
int16_t GetMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result,
                    ExternalFunctionHandler otherInputs);

} // namespace vell
