// The container and ID3 functions are registered but their bodies are not built yet:
// they report "Feature is not implemented yet." in their own failure style.
#include "core/error_record.h"
#include "core/handlers.h"
#include "core/result_text.h"

namespace vell {
namespace {

constexpr int32_t kNotImplemented = -4;

int16_t NotImplementedResult(HostData* result) {
    SetErrorResult(kNotImplemented, "Feature is not implemented yet.", kNativeEncoding);
    ReturnResultText(result);
    return 0;
}

int16_t NotImplementedRecord(const char* functionName) {
    BeginErrorContext(functionName).AssignCode(kNotImplemented);
    return 0;
}

} // namespace

namespace handlers {

#define VELL_PENDING_RESULT(name)                                                                            \
    int16_t name(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {                       \
        return NotImplementedResult(result);                                                                 \
    }

VELL_PENDING_RESULT(Vell_ExportField)
VELL_PENDING_RESULT(Vell_InsertFile)

#undef VELL_PENDING_RESULT

int16_t Vell_SetMetadata(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    return NotImplementedRecord("Vell_SetMetadata");
}

} // namespace handlers
} // namespace vell
