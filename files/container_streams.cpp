#include "files/container_streams.h"

#include "core/parameters.h"
#include "core/result_text.h"
#include "hostapi/host.h"

#include <array>
#include <atomic>
#include <cstring>

namespace vell {
namespace {

constexpr int32_t kNotFound = -43;
constexpr int32_t kNoMemory = -108;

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

constexpr std::array kExtensions = {
    TypeExtension{StreamType("BMPf"), "bmp"}, TypeExtension{StreamType("JPEG"), "jpg"},
    TypeExtension{StreamType("jp2 "), "jp2"}, TypeExtension{StreamType("PNTG"), "pnt"},
    TypeExtension{StreamType("8BPS"), "psd"}, TypeExtension{StreamType("PICT"), "pct"},
    TypeExtension{StreamType("PNGf"), "png"}, TypeExtension{StreamType("qtif"), "qti"},
    TypeExtension{StreamType(".sgi"), "sgi"}, TypeExtension{StreamType("TPIC"), "tga"},
    TypeExtension{StreamType("TIFF"), "tif"}, TypeExtension{StreamType("GIFf"), "gif"},
    TypeExtension{StreamType("snd "), "snd"}, TypeExtension{StreamType("TEXT"), "txt"},
};

std::atomic<bool> showCompanionStreams{false};

template <size_t N>
bool OneOf(uint32_t type, const std::array<uint32_t, N>& types) {
    for (uint32_t t : types)
        if (t == type)
            return true;
    return false;
}

uint32_t BigEndianWord(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Moves the bytes from `from` on to `to`, growing or shrinking the buffer; the bytes in front of `to`
// become zero. 0 or -108.
int32_t ShiftBytes(ByteBuffer& buffer, uint64_t from, uint64_t to) {
    const uint64_t length = buffer.Size() - from;
    ByteBuffer shifted;
    if (int32_t status = shifted.Allocate(to + length); status != 0)
        return status;
    std::memcpy(shifted.Data() + to, buffer.Data() + from, static_cast<size_t>(length));
    buffer = std::move(shifted);
    return 0;
}

// The KVIM stream's image: its type word taken off; a PICT picture gets the file header area in front.
int UnpackKVImage(ByteBuffer& buffer, uint32_t& type) {
    if (buffer.Size() < 4) {
        SetErrorResult(kErrorNotInContainer, "The KV image in the container is damaged", kNativeEncoding);
        return 1;
    }
    type = BigEndianWord(buffer.Data());
    const uint64_t to = type == kStreamPICT ? kPICTHeaderSize : 0;
    if (ShiftBytes(buffer, 4, to) != 0) {
        SetErrorResult(kNoMemory, "Insufficient memory to copy image data", kNativeEncoding);
        return 1;
    }
    return 0;
}

} // namespace

int32_t FindContainerStreamType(const HostBinaryData* binaryData, uint32_t& type, int32_t& index) {
    host::ConstBinaryDataRef data(binaryData);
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
    if (nativeType == kNativeText)
        return kTypeReference;
    if (nativeType != kNativeBinary)
        return 0;
    host::ConstBinaryDataRef binary = data.GetBinaryData();
    const int32_t count = binary.GetCount();
    if (count == 0)
        return kTypeReference;
    uint32_t remembered = 0;
    bool sawJPEG = false;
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
    if (buffer.Allocate(size) != 0) {
        SetErrorResult(kNoMemory, "Insufficient memory to copy image data", kNativeEncoding);
        return 1;
    }
    if (size > 0) {
        if (int16_t status = binary.GetData(index, 0, size, buffer.Data()); status != 0) {
            buffer.Free();
            SetErrorResult(status, "Could not access stream data", kNativeEncoding);
            return 1;
        }
    }
    return 0;
}

int ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, uint32_t& type) {
    type = ContainerImageType(parameter);
    if (type == 0 || type == kTypeReference)
        return 1;
    if (CopyContainerStream(buffer, parameter, type) != 0)
        return 1;
    if (type == kStreamKVImage)
        return UnpackKVImage(buffer, type);
    if (type == kStreamPICT && ShiftBytes(buffer, 0, kPICTHeaderSize) != 0) {
        SetErrorResult(kNoMemory, "Insufficient memory to copy image data", kNativeEncoding);
        return 1;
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
    const uint8_t bytes[4] = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                              static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    return AddTypedStream(binaryData, kStreamSize, sizeof bytes, bytes);
}

uint32_t FilterStreamType(uint32_t type) {
    if (!showCompanionStreams && (type == kStreamSize || type == kStreamFork || type == kStreamFileName))
        return 0;
    return type;
}

void SetShowCompanionStreams(bool show) {
    showCompanionStreams = show;
}

} // namespace vell
