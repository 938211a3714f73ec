// The host's extensions as the agent answers them, with the catalogue's operations. Apart from the
// proxy's runtime, which the Windows agent shares without the base library.
#include "agent/proxy/proxy_runtime.h"
#include "base/large_buffer.h"
#include "base/unique_fd.h"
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

// The file is closed with the block once the stream is there: the plug-in's host keeps a file of its own.
int16_t VellHost_BinaryData_AddSealedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err) {
    if (file < 0) {
        vell::proxy::ReportSuccess(err);
        return kHostStatusInvalid;
    }
    const int16_t status = VellHost_BinaryData_AddMappedBlock(self, dataType, amount, block, blockSize, err);
    if (status == 0 && err->code == kHostErrorNone)
        vell::UniqueFd closed(file);
    return status;
}

// The agent holds no stream as a file of its own.
int16_t VellHost_BinaryData_GetSealedFile(const HostBinaryData*, int32_t, int32_t* file,
                                          HostExceptionRecord* err) {
    if (file != nullptr)
        *file = -1;
    vell::proxy::ReportSuccess(err);
    return kHostStatusMissing;
}
