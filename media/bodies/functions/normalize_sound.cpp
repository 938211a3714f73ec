// Vell_Normalize: Vell_Amplify with the factor and the ceiling -1, so that the loudest sample reaches full
// scale; its failures read under this function's own name.
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"
#include "media/bodies/bodies.h"

#include <cstring>
#include <string>

namespace vell::bodies {
namespace {

constexpr char kName[] = "Vell_Normalize";
constexpr char kAmplifyName[] = "Vell_Amplify";

// The record of Vell_Amplify's run under this function's name: its message loses what stands up to
// "Vell_Amplify" and the two characters after it.
void RenameRecord(KVSError& record) {
    record.SetContext(kName);
    if (record.GetMessage()[0] == '\0')
        return;
    std::string message = record.GetMessage();
    if (const size_t at = message.find(kAmplifyName); at != std::string::npos)
        message.erase(0, std::min(message.size(), at + std::strlen(kAmplifyName) + 2));
    record.SetMessage(message.c_str());
}

} // namespace

int16_t Vell_Normalize(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                       HostData* result) {
    KVSError& record = BeginErrorContext(kName);
    if (ParameterCount(parms) != 1) {
        RecordFailure(record, Status(err::kParamError, "This function requires 1 parameter."));
        ClearContainerResult(result);
        return 0;
    }
    host::DataVect amplifyParms;
    amplifyParms.PushBack(host::ConstDataVectRef(parms).At(0));
    host::Data minusOne;
    minusOne.SetAsNumber(host::FixPt(-1));
    amplifyParms.PushBack(minusOne);
    amplifyParms.PushBack(minusOne);
    Vell_Amplify(functionId, env, amplifyParms.get(), result);
    RenameRecord(*GetLastErrorRecord());
    return 0;
}

} // namespace vell::bodies
