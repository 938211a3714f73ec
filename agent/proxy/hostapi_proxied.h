// The proxies' declarations as a test build names them (compiled with VELL_PROXY_NAMESPACE=proxied), so
// that they live beside the host library's own operations of the same names.
#pragma once

#include "hostapi/types.h"

namespace proxied {

#include "agent/proxy/hostapi_proxied.inc"

// The host's extensions (hostapi/host_extensions.h) as the agent answers them.
int16_t VellHost_BinaryData_AddMappedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize,
                                           HostExceptionRecord* err);
int16_t VellHost_BinaryData_AddSealedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err);
int16_t VellHost_BinaryData_GetSealedFile(const HostBinaryData* self, int32_t index, int32_t* file,
                                          HostExceptionRecord* err);

} // namespace proxied
