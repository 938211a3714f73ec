// What a container holds: its typed streams (four-character codes), the stream types the system knows,
// the plug-in's own image stream "KVIM" (a big-endian image type word, then the image data; a PICT
// picture in it has no 512-byte file header), and the copy of a stream into a byte buffer.
//
// Functions that answer 1 have written an error result ("$code:message", core/result_text.h) first.
#pragma once

#include "files/byte_buffer.h"
#include "hostapi/types.h"

#include <cstdint>

namespace vell {

// A four-character code as a 32-bit value in reading order: StreamType("JPEG") == 0x4A504547.
constexpr uint32_t StreamType(const char (&code)[5]) {
    return uint32_t{static_cast<uint8_t>(code[0])} << 24 | uint32_t{static_cast<uint8_t>(code[1])} << 16 |
           uint32_t{static_cast<uint8_t>(code[2])} << 8 | uint32_t{static_cast<uint8_t>(code[3])};
}

inline constexpr uint32_t kStreamFile = StreamType("FILE");
inline constexpr uint32_t kStreamFileName = StreamType("FNAM");
inline constexpr uint32_t kStreamSize = StreamType("SIZE");
inline constexpr uint32_t kStreamFork = StreamType("FORK");
inline constexpr uint32_t kStreamDpi = StreamType("DPI_");
inline constexpr uint32_t kStreamKVImage = StreamType("KVIM");
inline constexpr uint32_t kStreamPICT = StreamType("PICT");
inline constexpr uint32_t kStreamJPEG = StreamType("JPEG");
inline constexpr uint32_t kTypeText = StreamType("TEXT");
// No streams: a reference or a text.
inline constexpr uint32_t kTypeReference = StreamType("ref ");

// The header area in front of the picture in a PICT file.
inline constexpr uint32_t kPICTHeaderSize = 512;

inline constexpr int32_t kErrorNotInContainer = 20400;

// The first stream present of the known embedded files and media ("FILE", "MOV ", "MPEG", ...): 0 with
// its type and index, or -43 with type 0 and index -1.
int32_t FindContainerStreamType(const HostBinaryData* binaryData, uint32_t& type, int32_t& index);

// "ref " for a text or a container without streams; the image stream's type for a container with one;
// 0 with the error result 20400 "Parameter must be image or path" for a container with nothing usable;
// 0 without an error for any other kind of value.
uint32_t ContainerImageType(const HostData* parameter);

// The stream of that type into the buffer: 0, or 1 after the error result 20400 (no such stream), -108
// or the host's status.
int CopyContainerStream(ByteBuffer& buffer, const HostData* parameter, uint32_t type);

// The image stream's bytes ready to be written as a file, and their type: "KVIM" is unpacked to its
// image type (a PICT picture gets the file header area in front), as is a plain "PICT" stream. Answers
// 0, or 1 with type 0 or "ref " (then an error result is set only for type 0 from a container), or 1
// after CopyContainerStream's error result.
int ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, uint32_t& type);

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

// The layout and the type of ContainerImageToBuffer, with its answers and error results.
int ContainerImageLayoutOf(const HostData* parameter, ContainerImageLayout& layout, uint32_t& type);

// Writes the bytes the layout describes to the file, in pieces: 0, the host's status of a failed read
// or the errno status of a failed write.
int32_t WriteContainerImage(int fd, const HostData* parameter, const ContainerImageLayout& layout);

// The file name extension of an image type ("PNGf" -> "png"); null for a type without one.
const char* ExtensionForImageType(uint32_t type);

// Adds the "SIZE" stream: 4 bytes, big-endian, width << 16 | height. Answers the host's status.
int16_t AddSizeStream(HostBinaryData* binaryData, uint16_t width, uint16_t height);

// "SIZE", "FORK" and "FNAM" become 0 (they describe a container rather than hold its content) unless
// the companion streams are to be shown; other types are unchanged.
uint32_t FilterStreamType(uint32_t type);
// The process-wide switch of FilterStreamType; off at start.
void SetShowCompanionStreams(bool show);

} // namespace vell
