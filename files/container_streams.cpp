/*
 * Reads typed streams out of host containers. It picks the image stream by type priority, copies
 * it into a buffer or writes it to a file in pieces, and unpacks "KVIM" streams to their inner
 * type. Layout computation is shared by the buffer copy and the file write, so both produce the
 * same bytes: optional zero header, then the stream minus any skipped prefix. A process-wide
 * atomic switch decides whether companion streams are hidden by FilterStreamType.
 */
#include "files/container_streams.h"

#include "base/io.h"
#include "core/parameters.h"
#include "core/result_text.h"
#include "files/path_utilities.h"
#include "hostapi/host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include <fcntl.h>

namespace vell {
namespace {

// The result that FindContainerStreamType answers when no known stream is present.
constexpr int32_t kNotFound = -43;
// The status set with the error result when a buffer cannot be allocated.
constexpr int32_t kNoMemory = -108;

// Order is the search priority: FindContainerStreamType answers the first of these types that the
// container holds.
constexpr std::array kEmbeddedFileTypes = {
    StreamType("FILE"), StreamType("MOV "), StreamType("MPEG"), StreamType("MPG4"), StreamType("M4V "),
    StreamType("WMV "), StreamType("AVI "), StreamType("MP3 "), StreamType("WAV "), StreamType("AU  "),
    StreamType("AIFF"), StreamType("M4A "), StreamType("WMA "), StreamType("snd "),
};

// Streams that describe an image rather than hold one.
constexpr std::array kCompanionTypes = {kStreamDpi, kStreamFileName, kStreamFork, kStreamSize};

// Image streams that are answered as soon as they are met.
constexpr std::array kImmediateImageTypes = {StreamType("GIFf"), StreamType("JFIF"), kStreamKVImage,
                                             kStreamPICT, StreamType("TIFF")};

struct TypeExtension {
    uint32_t type;
    const char* extension;
};

// Looked up by ExtensionForImageType from first to last; a type absent here has no extension.
constexpr std::array kExtensions = {
    TypeExtension{StreamType("BMPf"), "bmp"}, TypeExtension{StreamType("JPEG"), "jpg"},
    TypeExtension{StreamType("jp2 "), "jp2"}, TypeExtension{StreamType("PNTG"), "pnt"},
    TypeExtension{StreamType("8BPS"), "psd"}, TypeExtension{StreamType("PICT"), "pct"},
    TypeExtension{StreamType("PNGf"), "png"}, TypeExtension{StreamType("qtif"), "qti"},
    TypeExtension{StreamType(".sgi"), "sgi"}, TypeExtension{StreamType("TPIC"), "tga"},
    TypeExtension{StreamType("TIFF"), "tif"}, TypeExtension{StreamType("GIFf"), "gif"},
    TypeExtension{StreamType("snd "), "snd"}, TypeExtension{StreamType("TEXT"), "txt"},
};

// Atomic, because SetShowCompanionStreams may write it while FilterStreamType reads it. It starts
// false, so companion streams are hidden.
std::atomic<bool> showCompanionStreams{false};

template <size_t N>
bool OneOf(uint32_t type, const std::array<uint32_t, N>& types) {
    for (uint32_t t : types)
        if (t == type)
            return true;
    return false;
}

uint32_t BigEndianWord(const uint8_t* bytes) {
    // Assembles the word in the same order as StreamType, so the bytes "PICT" compare equal to
    // kStreamPICT.
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The big-endian inner type word at the start of a "KVIM" stream.
constexpr size_t kKVImageTypeSize = 4;
// WriteContainerImage reads and writes at most 1 MiB at a time, which bounds its buffer.
constexpr size_t kStreamPieceSize = 1 << 20;

int16_t ReadStreamBytes(const HostData* parameter, int32_t index, uint64_t offset, uint64_t amount,
                        uint8_t* into) {
    // A zero amount answers success without asking the host.
    if (amount == 0)
        return 0;
    return host::ConstDataRef(parameter).GetBinaryData().GetData(index, static_cast<uint32_t>(offset),
                                                                 static_cast<uint32_t>(amount), into);
}

} // namespace

int32_t FindContainerStreamType(const HostBinaryData* binaryData, uint32_t& type, int32_t& index) {
    host::ConstBinaryDataRef data(binaryData);
    // Each type in priority order is looked up by its four-character code, and a negative index
    // means absent.
    for (uint32_t candidate : kEmbeddedFileTypes) {
        int32_t found = data.GetIndex(host::QuadChar(candidate));
        if (found >= 0) {
            type = candidate;
            index = found;
            return 0;
        }
    }
    type = 0;
    index = -1;
    return kNotFound;
}

uint32_t ContainerImageType(const HostData* parameter) {
    host::ConstDataRef data(parameter);
    const int32_t nativeType = data.GetNativeType();
    // A text counts as a reference. Any kind other than binary answers 0 without an error result.
    if (nativeType == kNativeText)
        return kTypeReference;
    if (nativeType != kNativeBinary)
        return 0;
    host::ConstBinaryDataRef binary = data.GetBinaryData();
    const int32_t count = binary.GetCount();
    // A container without streams also counts as a reference.
    if (count == 0)
        return kTypeReference;
    uint32_t remembered = 0;
    bool sawJPEG = false;
    // Companion streams are skipped and a JPEG is kept back. An immediate type answers at once,
    // and any other type is remembered, the last one winning. For example, SIZE, JPEG, PNGf
    // answers PNGf; JPEG, GIFf answers GIFf; SIZE, JPEG answers JPEG.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t type = binary.GetTypeCode(i);
        if (OneOf(type, kCompanionTypes))
            continue;
        if (type == kStreamJPEG)
            sawJPEG = true;
        else if (OneOf(type, kImmediateImageTypes))
            return type;
        else
            remembered = type;
    }
    if (remembered != 0)
        return remembered;
    if (sawJPEG)
        return kStreamJPEG;
    // Reached when the container held only companion streams.
    SetErrorResult(kErrorNotInContainer, "Parameter must be image or path", kNativeEncoding);
    return 0;
}

int CopyContainerStream(ByteBuffer& buffer, const HostData* parameter, uint32_t type) {
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    const int32_t index = binary.GetIndex(host::QuadChar(type));
    if (index < 0) {
        SetErrorResult(kErrorNotInContainer, "The specified media type is not in the container",
                       kNativeEncoding);
        return 1;
    }
    const uint32_t size = binary.GetSize(index);
    // A nonzero answer from the allocation means failure, and the buffer is left without data.
    if (buffer.AllocateForOverwrite(size) != 0) {
        SetErrorResult(kNoMemory, "Insufficient memory to copy image data", kNativeEncoding);
        return 1;
    }
    if (int16_t status = ReadStreamBytes(parameter, index, 0, size, buffer.Data()); status != 0) {
        // On a failed read the buffer is freed, so the caller is never left with partial data.
        buffer.Free();
        SetErrorResult(status, "Could not access stream data", kNativeEncoding);
        return 1;
    }
    return 0;
}

int ContainerImageLayoutOf(const HostData* parameter, ContainerImageLayout& layout, uint32_t& type) {
    type = ContainerImageType(parameter);
    // A 0 answer already carries the error result when it came from a container, and a reference
    // has no image stream to lay out.
    if (type == 0 || type == kTypeReference)
        return 1;
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    layout = ContainerImageLayout{binary.GetIndex(host::QuadChar(type)), 0, 0, 0};
    layout.size = binary.GetSize(layout.index);
    if (type == kStreamKVImage) {
        // The image type word comes off; a PICT picture gets the file header area in front.
        uint8_t word[kKVImageTypeSize];
        // A "KVIM" stream must be long enough to hold its type word.
        if (layout.size < kKVImageTypeSize) {
            SetErrorResult(kErrorNotInContainer, "The KV image in the container is damaged", kNativeEncoding);
            return 1;
        }
        if (int16_t status = ReadStreamBytes(parameter, layout.index, 0, kKVImageTypeSize, word);
            status != 0) {
            SetErrorResult(status, "Could not access stream data", kNativeEncoding);
            return 1;
        }
        // The inner type replaces "KVIM" both for the caller and for the PICT check below.
        type = BigEndianWord(word);
        layout.skip = kKVImageTypeSize;
    }
    // Applies both to a "PICT" unpacked from "KVIM" and to a plain "PICT" stream. For example, a
    // 1004-byte "KVIM" holding a PICT gives skip 4, zeros 512 and FileSize 512 + 1004 − 4 = 1512.
    if (type == kStreamPICT)
        layout.zeros = kPICTHeaderSize;
    return 0;
}

int ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, uint32_t& type) {
    ContainerImageLayout layout;
    if (ContainerImageLayoutOf(parameter, layout, type) != 0)
        return 1;
    if (buffer.AllocateForOverwrite(layout.FileSize()) != 0) {
        SetErrorResult(kNoMemory, "Insufficient memory to copy image data", kNativeEncoding);
        return 1;
    }
    // Fills the header area ahead of the stream bytes, which are read in just after it.
    std::memset(buffer.Data(), 0, static_cast<size_t>(layout.zeros));
    const int16_t status = ReadStreamBytes(parameter, layout.index, layout.skip, layout.size - layout.skip,
                                           buffer.Data() + layout.zeros);
    if (status != 0) {
        buffer.Free();
        SetErrorResult(status, "Could not access stream data", kNativeEncoding);
        return 1;
    }
    return 0;
}

int32_t WriteContainerImage(int fd, const HostData* parameter, const ContainerImageLayout& layout) {
    const uint8_t zeros[kPICTHeaderSize] = {};
    // The zero area is written in pieces of at most 512 bytes, so a layout without zeros writes
    // nothing here.
    for (uint64_t left = layout.zeros; left > 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, sizeof zeros));
        if (const IoOutcome written = WriteAll(fd, zeros, piece); written.error != 0)
            return ErrnoToOSErr(written.error);
        left -= piece;
    }
    const uint64_t length = layout.size - layout.skip;
    // The buffer is sized min(length, 1 MiB). For an empty stream it is zero-sized and the loop
    // below does not run.
    std::unique_ptr<uint8_t[]> piece = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::min<uint64_t>(length, kStreamPieceSize)));
    // Each piece is read from the stream at skip + done and lands in the file at zeros + done.
    for (uint64_t done = 0; done < length;) {
        const uint64_t amount = std::min<uint64_t>(length - done, kStreamPieceSize);
        if (int16_t status =
                ReadStreamBytes(parameter, layout.index, layout.skip + done, amount, piece.get());
            status != 0)
            return status;
        if (const IoOutcome written = WriteAll(fd, piece.get(), static_cast<size_t>(amount));
            written.error != 0)
            return ErrnoToOSErr(written.error);
        // The written bytes start on their way to the disk now, so that the file's final sync waits
        // for less.
        sync_file_range(fd, static_cast<off_t>(layout.zeros + done), static_cast<off_t>(amount),
                        SYNC_FILE_RANGE_WRITE);
        // Advances only after a full piece has been both read and written.
        done += amount;
    }
    return 0;
}

const char* ExtensionForImageType(uint32_t type) {
    for (const TypeExtension& row : kExtensions)
        if (row.type == type)
            return row.extension;
    return nullptr;
}

int16_t AddSizeStream(HostBinaryData* binaryData, uint16_t width, uint16_t height) {
    // For example, 640 × 480 gives the bytes 02 80 01 E0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                              static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    return AddTypedStream(binaryData, kStreamSize, sizeof bytes, bytes);
}

uint32_t FilterStreamType(uint32_t type) {
    // Other types pass unchanged whatever the switch says.
    if (!showCompanionStreams && (type == kStreamSize || type == kStreamFork || type == kStreamFileName))
        return 0;
    return type;
}

void SetShowCompanionStreams(bool show) {
    showCompanionStreams = show;
}

} // namespace vell
