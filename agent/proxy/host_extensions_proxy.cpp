// The host's extensions as the agent answers them, with the catalogue's operations. Apart from the
// proxy's runtime, which the Windows agent shares without the base library.
#include "agent/proxy/proxy_runtime.h"
#include "base/large_buffer.h"
#include "hostapi/fm_api.h"
#include "hostapi/host_extensions.h"
#include "hostapi/status.h"

// The agent hands a block over to the plug-in's host as an ordinary stream: the bytes travel as the
// request's block, and the block is the host's (unmapped here) once the stream is there.
int16_t VellHost_BinaryData_AddMappedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize,
                                           HostExceptionRecord* err) {
    if (block == nullptr || amount > blockSize) {
        vell::proxy::ReportSuccess(err);
        return kHostStatusInvalid;
    }
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    const int16_t status = FM_BinaryData_Add(self, dataType, amount, block, &record);
    if (status == 0 && record.code == kHostErrorNone)
        vell::LargeBuffer::AdoptMapped(block, static_cast<size_t>(blockSize)); // unmapped at once
    vell::proxy::ReportReply(err, record);
    return status;
}
