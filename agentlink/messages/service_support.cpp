#include "agentlink/messages/service_support.h"

#include "agentlink/transport.h"

#include "hostapi/fm_api.h"
#include "hostapi/host_extensions.h"
#include "hostapi/status.h"

#include <sys/resource.h>

namespace vell::agentlink {

namespace {

// Whether a stream may keep the file of that descriptor: descriptors are numbered lowest free first, so
// a number in the upper half of the process's limit means that half of them are in use.
bool KeepsFile(int file) {
    rlimit limit{};
    if (file < 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    return limit.rlim_cur == RLIM_INFINITY || static_cast<rlim_t>(file) < limit.rlim_cur / 2;
}

} // namespace

int16_t AddStreamHandingOver(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount,
                             const void* buffer, HostExceptionRecord* err, const Block& block) {
    BlockMapping* mapping = block.SoleMapping();
    if (mapping == nullptr)
        return FM_BinaryData_Add(self, dataType, amount, buffer, err);
    // The sealed file goes to the host with its pages, so that sending the stream back sends that file;
    // not when the process's descriptors run short, since each kept file holds one for as long as its stream.
    const int file = KeepsFile(block.SealedFile()) ? block.SealedFile() : -1;
    const int16_t status =
        file >= 0 ? VellHost_BinaryData_AddSealedBlock(self, dataType, amount, mapping->Address(),
                                                       mapping->Length(), file, err)
                  : VellHost_BinaryData_AddMappedBlock(self, dataType, amount, mapping->Address(),
                                                       mapping->Length(), err);
    if (status == 0 && err->code == kHostErrorNone) {
        mapping->Release();
        if (file >= 0)
            (void)mapping->ReleaseSealedFile().Release();
    }
    return status;
}

Block SealedStreamBlock(const HostBinaryData* self, int32_t index, uint32_t offset, uint32_t amount) {
    if (offset != 0 || amount <= kMaxInlineBlockBytes)
        return {};
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    int32_t file = -1;
    if (VellHost_BinaryData_GetSealedFile(self, index, &file, &record) != 0 ||
        record.code != kHostErrorNone || file < 0)
        return {};
    UniqueFd owned(file);
    if (FM_BinaryData_GetSize(self, index, &record) != amount || record.code != kHostErrorNone)
        return {};
    Block block;
    if (!MapSealedBlock(std::move(owned), amount, block))
        return {};
    return block;
}

} // namespace vell::agentlink
