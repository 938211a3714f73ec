// The host's extensions as the agent answers them, with the catalogue's operations. Apart from the
// proxy's runtime, which the Windows agent shares without the base library. A test build names them in
// VELL_PROXY_NAMESPACE, beside the host library's own.
#include "agent/proxy/proxy_runtime.h"
#include "agent/proxy/sealed_files.h"
#include "base/large_buffer.h"
#include "base/unique_fd.h"
#include "hostapi/fm_api.h"
#include "hostapi/host_extensions.h"
#include "hostapi/status.h"

#if defined(VELL_PROXY_NAMESPACE)
namespace VELL_PROXY_NAMESPACE {
#endif

namespace {

// The agent hands a block over to the plug-in's host as an ordinary stream: the bytes travel as the
// request's block, and the block is the host's (unmapped here) once the stream is there.
int16_t HandBlockOver(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount, void* block,
                      uint64_t blockSize, HostExceptionRecord* err) {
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

} // namespace

int16_t VellHost_BinaryData_AddMappedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize,
                                           HostExceptionRecord* err) {
    return HandBlockOver(self, dataType, amount, block, blockSize, err);
}

// The sealed file crosses as itself where the link can carry it; otherwise its bytes travel, and the file
// is closed with the block once the stream is there.
int16_t VellHost_BinaryData_AddSealedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err) {
    if (file < 0) {
        vell::proxy::ReportSuccess(err);
        return kHostStatusInvalid;
    }
    if (std::optional<int16_t> sent =
            vell::proxy::AddSealedFileStream(self, dataType, amount, block, blockSize, file, err))
        return *sent;
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    const int16_t status = HandBlockOver(self, dataType, amount, block, blockSize, &record);
    if (status == 0 && record.code == kHostErrorNone)
        vell::UniqueFd closed(file);
    vell::proxy::ReportReply(err, record);
    return status;
}

int16_t VellHost_BinaryData_GetSealedFile(const HostBinaryData* self, int32_t index, int32_t* file,
                                          HostExceptionRecord* err) {
    return vell::proxy::FetchSealedFile(self, index, file, err);
}

#if defined(VELL_PROXY_NAMESPACE)
} // namespace VELL_PROXY_NAMESPACE
#endif
