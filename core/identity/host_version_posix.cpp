/*
 * Gives the empty text as the host program's own version, so an empty version text stays empty
 * here.
 */
#include "core/identity/host_version.h"

namespace vell {

void ReadHostProgramVersion(char* buffer, size_t size) {
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
}

} // namespace vell
