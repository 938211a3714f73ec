// The agent's side of the streams that the plug-in's host keeps in sealed memory files (Linux memfds;
// Windows has none, and its agent answers as for a stream held otherwise).
#pragma once

#include "hostapi/types.h"

#include <cstdint>
#include <optional>

namespace vell::proxy {

// Adds a stream whose block is the whole of a sealed memory file by handing the host the file itself
// (VellHost_BinaryData_AddSealedBlock's contract: on success the block and the file are unmapped and
// closed here, on failure they stay the caller's). Nothing, with the block and file untouched, when the
// file cannot travel as itself (not sealed, or not exactly `amount` bytes): the caller sends the bytes.
std::optional<int16_t> AddSealedFileStream(HostBinaryData* self, const HostQuadChar* dataType,
                                           uint32_t amount, void* block, uint64_t blockSize, int32_t file,
                                           HostExceptionRecord* err);

// VellHost_BinaryData_GetSealedFile through the link: the stream is asked for whole, and a stream too large
// to travel inline comes as a sealed memory file (the one the host keeps it in, or one filled for the
// answer) of which a new descriptor is the answer. A smaller stream is not fetched: kHostStatusMissing.
int16_t FetchSealedFile(const HostBinaryData* self, int32_t index, int32_t* file, HostExceptionRecord* err);

} // namespace vell::proxy
