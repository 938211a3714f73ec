// What this host offers the plug-ins built with its library beyond the operations of the catalogue. A
// host without it is served by the catalogue's operations alone; the agent's host-API proxy answers it
// with them.
#pragma once

#include "hostapi/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Adds a stream of the first `amount` bytes of a block of `blockSize` bytes that the caller mapped as a
// large buffer maps its bytes (whole pages of its own: POSIX mmap, Windows VirtualAlloc) and hands
// over, so that the host keeps the one copy there is instead of copying it. Answers as
// FM_BinaryData_Add, and kHostStatusInvalid for no block or an amount beyond it. On success the block is
// the host's, which only reads it and unmaps it when the stream goes; on failure it stays the caller's.
HOSTAPI_EXPORT int16_t VellHost_BinaryData_AddMappedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                                          uint32_t amount, void* block, uint64_t blockSize,
                                                          HostExceptionRecord* err);

// Adds a stream as VellHost_BinaryData_AddMappedBlock does, of a block that the caller mapped from a
// memory file sealed against every change (a Linux memfd) and hands over with the file's descriptor
// `file`: the host keeps the file open while the stream lives, so that the stream can be handed on as
// that file (VellHost_BinaryData_GetSealedFile). kHostStatusInvalid for no file. On success the block
// and the descriptor are the host's; on failure they stay the caller's.
HOSTAPI_EXPORT int16_t VellHost_BinaryData_AddSealedBlock(HostBinaryData* self, const HostQuadChar* dataType,
                                                          uint32_t amount, void* block, uint64_t blockSize,
                                                          int32_t file, HostExceptionRecord* err);

// A new descriptor (which the caller closes) of the sealed memory file whose whole contents the stream at
// index is: kHostStatusMissing, and -1, for a stream held otherwise; kHostStatusOutOfRange for no such
// stream.
HOSTAPI_EXPORT int16_t VellHost_BinaryData_GetSealedFile(const HostBinaryData* self, int32_t index,
                                                         int32_t* file, HostExceptionRecord* err);

#ifdef __cplusplus
}
#endif
