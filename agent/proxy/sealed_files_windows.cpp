/*
 * Without sealed memory files: adding always declines, so the caller sends the bytes, and fetching
 * always answers Missing.
 */
#include "agent/proxy/sealed_files.h"

#include "agent/proxy/proxy_runtime.h"
#include "hostapi/status.h"

namespace vell::proxy {

std::optional<int16_t> AddSealedFileStream(HostBinaryData*, const HostQuadChar*, uint32_t, void*, uint64_t,
                                           int32_t, HostExceptionRecord*) {
    return std::nullopt;
}

int16_t FetchSealedFile(const HostBinaryData*, int32_t, int32_t* file, HostExceptionRecord* err) {
    // The caller is given -1 and a success record.
    if (file != nullptr)
        *file = -1;
    ReportSuccess(err);
    return kHostStatusMissing;
}

} // namespace vell::proxy
