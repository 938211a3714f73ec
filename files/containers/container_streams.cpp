#include "files/containers/container_streams.h"

#include "base/byte_order.h"
#include "core/parameters.h"
#include "hostapi/host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace vell {
namespace {

constexpr std::array kEmbeddedFileTypes = {
    FourCC("FILE"), FourCC("MOV "), FourCC("MPEG"), FourCC("MPG4"), FourCC("M4V "),
    FourCC("WMV "), FourCC("AVI "), FourCC("MP3 "), FourCC("WAV "), FourCC("AU  "),
    FourCC("AIFF"), FourCC("M4A "), FourCC("WMA "), FourCC("snd "),
};

// Streams that describe an image rather than hold one.
constexpr std::array kCompanionTypes = {kStreamDpi, kStreamFileName, kStreamFork, kStreamSize};

// Image streams that are answered as soon as they are met.
constexpr std::array kImmediateImageTypes = {FourCC("GIFf"), FourCC("JFIF"), kStreamKVImage, kStreamPICT,
                                             FourCC("TIFF")};

struct TypeExtension {
    FourCC type;
    const char* extension;
};

constexpr std::array kExtensions = {
    TypeExtension{FourCC("BMPf"), "bmp"}, TypeExtension{FourCC("JPEG"), "jpg"},
    TypeExtension{FourCC("jp2 "), "jp2"}, TypeExtension{FourCC("PNTG"), "pnt"},
    TypeExtension{FourCC("8BPS"), "psd"}, TypeExtension{FourCC("PICT"), "pct"},
    TypeExtension{FourCC("PNGf"), "png"}, TypeExtension{FourCC("qtif"), "qti"},
    TypeExtension{FourCC(".sgi"), "sgi"}, TypeExtension{FourCC("TPIC"), "tga"},
    TypeExtension{FourCC("TIFF"), "tif"}, TypeExtension{FourCC("GIFf"), "gif"},
    TypeExtension{FourCC("snd "), "snd"}, TypeExtension{FourCC("TEXT"), "txt"},
};

std::atomic<bool> showCompanionStreams{false};

template <size_t N>
bool OneOf(FourCC type, const std::array<FourCC, N>& types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

Status NoMemoryForImage() {
    return Status(err::kMemoryFull, "Insufficient memory to copy image data");
}

// Moves the bytes from `from` on to `to`, growing or shrinking the buffer; the bytes in front of `to`
// become zero.
Status ShiftBytes(ByteBuffer& buffer, uint64_t from, uint64_t to) {
    const uint64_t length = buffer.Size() - from;
    ByteBuffer shifted;
    if (!shifted.Allocate(to + length).ok())
        return NoMemoryForImage();
    std::memcpy(shifted.Data() + to, buffer.Data() + from, static_cast<size_t>(length));
    buffer = std::move(shifted);
    return Status::Ok();
}

// The KVIM stream's image: its type word taken off; a PICT picture gets the file header area in front.
Status UnpackKVImage(ByteBuffer& buffer, FourCC& type) {
    if (buffer.Size() < 4)
        return Status(err::kNotInContainer, "The KV image in the container is damaged");
    type = FourCC(LoadBE32(buffer.Data()));
    return ShiftBytes(buffer, 4, type == kStreamPICT ? kPICTHeaderSize : 0);
}

} // namespace

Status FindContainerStreamType(const HostBinaryData* binaryData, FourCC& type, int32_t& index) {
    host::ConstBinaryDataRef data(binaryData);
    for (FourCC candidate : kEmbeddedFileTypes) {
        int32_t found = data.GetIndex(host::QuadChar(candidate));
        if (found >= 0) {
            type = candidate;
            index = found;
            return Status::Ok();
        }
    }
    type = FourCC();
    index = -1;
    return err::kFileNotFound;
}

Result<FourCC> ContainerImageType(const HostData* parameter) {
    host::ConstDataRef data(parameter);
    const int32_t nativeType = data.GetNativeType();
    if (nativeType == kNativeText)
        return kTypeReference;
    if (nativeType != kNativeBinary)
        return FourCC();
    host::ConstBinaryDataRef binary = data.GetBinaryData();
    const int32_t count = binary.GetCount();
    if (count == 0)
        return kTypeReference;
    FourCC remembered;
    bool sawJPEG = false;
    for (int32_t i = 0; i < count; ++i) {
        const FourCC type(binary.GetTypeCode(i));
        if (OneOf(type, kCompanionTypes))
            continue;
        if (type == kStreamJPEG)
            sawJPEG = true;
        else if (OneOf(type, kImmediateImageTypes))
            return type;
        else
            remembered = type;
    }
    if (!remembered.empty())
        return remembered;
    if (sawJPEG)
        return kStreamJPEG;
    return Status(err::kNotInContainer, "Parameter must be image or path");
}

Status CopyContainerStream(ByteBuffer& buffer, const HostData* parameter, FourCC type) {
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    const int32_t index = binary.GetIndex(host::QuadChar(type));
    if (index < 0)
        return Status(err::kNotInContainer, "The specified media type is not in the container");
    const uint32_t size = binary.GetSize(index);
    if (!buffer.Allocate(size).ok())
        return NoMemoryForImage();
    if (size > 0) {
        if (int16_t status = binary.GetData(index, 0, size, buffer.Data()); status != 0) {
            buffer.Free();
            return Status(status, "Could not access stream data");
        }
    }
    return Status::Ok();
}

Status ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, FourCC& type) {
    Result<FourCC> found = ContainerImageType(parameter);
    type = found.ok() ? *found : FourCC();
    if (!found.ok())
        return found.status();
    if (type.empty() || type == kTypeReference)
        return err::kNotInContainer;
    VELL_RETURN_IF_ERROR(CopyContainerStream(buffer, parameter, type));
    if (type == kStreamKVImage)
        return UnpackKVImage(buffer, type);
    if (type == kStreamPICT)
        return ShiftBytes(buffer, 0, kPICTHeaderSize);
    return Status::Ok();
}

const char* ExtensionForImageType(FourCC type) {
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

FourCC FilterStreamType(FourCC type) {
    if (!showCompanionStreams && (type == kStreamSize || type == kStreamFork || type == kStreamFileName))
        return FourCC();
    return type;
}

void SetShowCompanionStreams(bool show) {
    showCompanionStreams = show;
}

} // namespace vell
