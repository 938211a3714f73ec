#include "agentlink/messages/service_support.h"

#include "hostapi/fm_api.h"
#include "hostapi/host_extensions.h"
#include "hostapi/status.h"

namespace vell::agentlink {

int16_t AddStreamHandingOver(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount,
                             const void* buffer, HostExceptionRecord* err, const Block& block) {
    BlockMapping* mapping = block.SoleMapping();
    if (mapping == nullptr)
        return FM_BinaryData_Add(self, dataType, amount, buffer, err);
    const int16_t status = VellHost_BinaryData_AddMappedBlock(self, dataType, amount, mapping->Address(),
                                                              mapping->Length(), err);
    if (status == 0 && err->code == kHostErrorNone)
        mapping->Release();
    return status;
}

} // namespace vell::agentlink
