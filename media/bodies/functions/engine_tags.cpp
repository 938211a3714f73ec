/*
 * Reads the optional player number at parameter `index`, refusing extra parameters and answering 0
 * when it is absent.
 */
#include "media/bodies/functions/engine_tags.h"

#include "core/handlers/parameters.h"

namespace vell::bodies {

Result<uint64_t> PlayerNumberParameter(const HostDataVect* parms, uint32_t index) {
    const uint32_t count = ParameterCount(parms);
    if (count > index + 1)
        return Status(err::kParamError);
    if (count <= index)
        return uint64_t{0};
    Result<long> number = GetIntegerParameter(parms, index);
    // A parameter that does not read as a number answers 0 rather than failing.
    return number ? static_cast<uint64_t>(*number) : uint64_t{0};
}

} // namespace vell::bodies
