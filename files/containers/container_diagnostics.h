// Handlers for looking into containers while developing: they follow the handler contract but are not
// registered with the host.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell::files {

// (container): the stream types joined by "|", a "FNAM" stream followed by "|" and its text (at most 200
// bytes); the listing ends before it would pass 594 bytes. "utxt" for a container without streams, an
// empty result for an empty one.
int16_t ListContainerStreams(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                             HostData* result);

// (container; type): the container without its streams of that type; 20400 when it holds none.
int16_t RemoveContainerStream(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                              HostData* result);

// (container; type): the stream's first 600 bytes as text ("FNAM" as its file-name text); the text of a
// container without streams; "$$$Empty container" or "$$$That stream type is not in the container".
int16_t DumpContainerStream(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                            HostData* result);

} // namespace vell::files
