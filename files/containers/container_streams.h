// What a container holds: its typed streams (four-character codes), the stream types the system knows,
// the plug-in's own image stream "KVIM" (a big-endian image type word, then the image data; a PICT
// picture in it has no 512-byte file header), and the copy of a stream into a byte buffer.
//
// Failures carry their message for the error result ("$code:message", core/handlers/result_text.h).
#pragma once

#include "base/fourcc.h"
#include "base/large_buffer.h"
#include "base/sealed_memory_file.h"
#include "base/status.h"
#include "files/containers/byte_buffer.h"
#include "files/containers/file_bytes.h"
#include "hostapi/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vell::files {

inline constexpr FourCC kStreamFile("FILE");
inline constexpr FourCC kStreamFileName("FNAM");
inline constexpr FourCC kStreamSize("SIZE");
inline constexpr FourCC kStreamFork("FORK");
inline constexpr FourCC kStreamDpi("DPI_");
inline constexpr FourCC kStreamKVImage("KVIM");
inline constexpr FourCC kStreamPICT("PICT");
inline constexpr FourCC kStreamJPEG("JPEG");
inline constexpr FourCC kTypeText("TEXT");
// No streams: a reference or a text.
inline constexpr FourCC kTypeReference("ref ");

// The header area in front of the picture in a PICT file.
inline constexpr uint32_t kPICTHeaderSize = 512;

// The first stream present of the known embedded files and media ("FILE", "MOV ", "MPEG", ...): its
// type and index, or -43 with no type and index -1.
Status FindContainerStreamType(const HostBinaryData* binaryData, FourCC& type, int32_t& index);

// "ref " for a text or a container without streams; the image stream's type for a container with one;
// 20400 "Parameter must be image or path" for a container with nothing usable; no type for any other
// kind of value.
Result<FourCC> ContainerImageType(const HostData* parameter);

// into.size() bytes of the stream at that index from `offset` on, read a piece at a time so that a large
// stream never crosses the agent link whole in one answer; the host's status with "Could not access
// stream data" on failure.
Status ReadContainerStream(const HostData* parameter, int32_t index, uint64_t offset,
                           std::span<uint8_t> into);
// The whole stream at that index in one answer (up to the agent link's largest block; a larger one a
// piece at a time), into `into` (its size): for a stream that the agent made and the host holds as the
// sealed file it came in, which then crosses back as that file instead of a copy. The host's status
// with "Could not access stream data" on failure.
Status ReadWholeContainerStream(const HostData* parameter, int32_t index, std::span<uint8_t> into);
// The whole stream at that index (`size` bytes) behind `front` zero bytes, the pages of the sealed memory
// file that holds it mapped instead of copied: the host's own file, or through the agent link the file the
// stream crosses in. Nothing for a stream under LargeBuffer::kMappedFrom bytes or one that is held
// otherwise: the caller reads it then.
std::optional<LargeBuffer> MapWholeContainerStream(const HostData* parameter, int32_t index, uint64_t size,
                                                   size_t front);

// Adds the bytes, which are done with, to the binary data as a stream of that type (the vector is left
// empty). Where there are sealed memory files the bytes move into one and the host keeps that file
// (through the agent link the file itself crosses, not a copy); from 16 MiB on their pages are given back
// as they are copied, so that such data is never held twice. Elsewhere, and below
// LargeBuffer::kMappedFrom bytes or when the file cannot be filled with bytes kept, they are copied as Add
// copies them. The host's status, or -108 when a file whose bytes were given back could not be filled.
Status AddStreamConsuming(HostBinaryData* binary, FourCC type, std::vector<uint8_t>&& bytes);
// Adds the bytes of a sealed memory file to the binary data as a stream of that type: the host keeps the
// file (through the agent link the file itself crosses). Where the host refuses the file its bytes are
// copied as Add copies them. The host's status, or -108 when the file cannot be mapped.
Status AddSealedStream(HostBinaryData* binary, FourCC type, SealedBytes&& sealed);

// The stream of that type into the buffer; 20400 "The specified media type is not in the container",
// -108 "Insufficient memory to copy image data", or the host's status "Could not access stream data".
Status CopyContainerStream(ByteBuffer& buffer, const HostData* parameter, FourCC type);

// The image stream's bytes ready to be written as a file, and their type: "KVIM" is unpacked to its
// image type (a PICT picture gets the file header area in front), as is a plain "PICT" stream. Fails
// with the failure of ContainerImageType or CopyContainerStream, or 20400 for a damaged "KVIM"; a
// reference (type "ref ") and a value that is no container (no type) fail with 20400 without a message.
Status ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, FourCC& type);

// Where the bytes of ContainerImageToBuffer lie in the container, so that they can be written out
// without a copy: the stream (its index and size), the bytes skipped at its start (a "KVIM" stream's
// type word) and the zero bytes in front (a PICT picture's file header area).
struct ContainerImageLayout {
    int32_t index = -1;
    uint64_t size = 0;
    uint64_t skip = 0;
    uint64_t zeros = 0;

    uint64_t FileSize() const { return zeros + size - skip; }
};

// The layout and the type of ContainerImageToBuffer; fails as ContainerImageToBuffer does.
Status ContainerImageLayoutOf(const HostData* parameter, ContainerImageLayout& layout, FourCC& type);

// Writes the bytes the layout describes to the file, in pieces; fails with the host's status of a
// failed read or the system's status of a failed write.
Status WriteContainerImage(FileWriter& file, const HostData* parameter, const ContainerImageLayout& layout);

// The file name extension of an image type ("PNGf" -> "png"); null for a type without one.
const char* ExtensionForImageType(FourCC type);

// Adds the "SIZE" stream: 4 bytes, big-endian, width << 16 | height. Answers the host's status.
int16_t AddSizeStream(HostBinaryData* binaryData, uint16_t width, uint16_t height);

// "SIZE", "FORK" and "FNAM" become no type (they describe a container rather than hold its content)
// unless the companion streams are to be shown; other types are unchanged.
FourCC FilterStreamType(FourCC type);
// The process-wide switch of FilterStreamType; off at start.
void SetShowCompanionStreams(bool show);

} // namespace vell::files
