// The ID3 functions are registered but their bodies are not built yet: they report "Feature is not
// implemented yet." in their own failure style.
#include "core/error_record.h"
#include "core/handlers.h"

namespace vell {
namespace {

constexpr int32_t kNotImplemented = -4;

int16_t NotImplementedRecord(const char* functionName) {
    BeginErrorContext(functionName).AssignCode(kNotImplemented);
    return 0;
}

} // namespace

namespace handlers {

int16_t Vell_SetMetadata(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    return NotImplementedRecord("Vell_SetMetadata");
}

} // namespace handlers
} // namespace vell
