/*
 * Reads, adds and classifies the streams of host binary containers. Reads go through
 * ReadStreamBytes, which ReadContainerStream calls in 4 MiB pieces and WriteContainerImage in 256
 * KiB pieces, while MapWholeContainerStream maps a large stream's sealed file instead of copying
 * it. Adding a large stream puts its bytes in a sealed memory file whose mapped pages are handed
 * to the host, falling back to a plain copy when the host refuses them. ContainerImageType picks
 * the image stream, ContainerImageLayoutOf turns it into an index, a size, a prefix to skip and a
 * count of leading zeros, and ContainerImageToBuffer and WriteContainerImage both lay out the file
 * from that layout. One process-wide atomic flag decides whether FilterStreamType hides the
 * companion streams.
 */
#include "files/containers/container_streams.h"

#include "base/byte_order.h"
#include "base/sealed_memory_file.h"
#include "base/unique_fd.h"
#include "core/handlers/parameters.h"
#include "files/containers/file_bytes.h"
#include "hostapi/host.h"
#include "hostapi/host_extensions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

namespace vell::files {
namespace {

// The order matters: FindContainerStreamType answers the first of these types the container holds,
// so FILE wins over any media type.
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

// Looked up by a linear scan in ExtensionForImageType; a type that is not listed has no extension.
constexpr std::array kExtensions = {
    TypeExtension{FourCC("BMPf"), "bmp"}, TypeExtension{FourCC("JPEG"), "jpg"},
    TypeExtension{FourCC("jp2 "), "jp2"}, TypeExtension{FourCC("PNTG"), "pnt"},
    TypeExtension{FourCC("8BPS"), "psd"}, TypeExtension{FourCC("PICT"), "pct"},
    TypeExtension{FourCC("PNGf"), "png"}, TypeExtension{FourCC("qtif"), "qti"},
    TypeExtension{FourCC(".sgi"), "sgi"}, TypeExtension{FourCC("TPIC"), "tga"},
    TypeExtension{FourCC("TIFF"), "tif"}, TypeExtension{FourCC("GIFf"), "gif"},
    TypeExtension{FourCC("snd "), "snd"}, TypeExtension{FourCC("TEXT"), "txt"},
};

// Shared by every caller in the process; being atomic, it can be set and read from different
// threads.
std::atomic<bool> showCompanionStreams{false};

template <size_t N>
bool OneOf(FourCC type, const std::array<FourCC, N>& types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

Status NoMemoryForImage() {
    return Status(err::kMemoryFull, "Insufficient memory to copy image data");
}

// The length of the type word at the front of a KV image stream, read big-endian in
// ContainerImageLayoutOf.
constexpr size_t kKVImageTypeSize = 4;
// The piece size WriteContainerImage reads and writes at a time.
constexpr size_t kStreamPieceSize = 256 << 10;

// amount bytes of the stream from offset on into `into`: the host's status.
int16_t ReadStreamBytes(const HostData* parameter, int32_t index, uint64_t offset, uint64_t amount,
                        uint8_t* into) {
    // An empty read never reaches the host.
    if (amount == 0)
        return 0;
    return host::ConstDataRef(parameter).GetBinaryData().GetData(index, static_cast<uint32_t>(offset),
                                                                 static_cast<uint32_t>(amount), into);
}

} // namespace

Status ReadContainerStream(const HostData* parameter, int32_t index, uint64_t offset,
                           std::span<uint8_t> into) {
    // Each piece is one answer of the host; through the agent link it is staged once on each side.
    constexpr uint64_t kPiece = uint64_t{4} << 20;
    // Each step reads min(remaining, 4 MiB) at offset + done, so a 10 MiB span takes reads of 4, 4
    // and 2 MiB; the first failing read ends the loop with its status, leaving the earlier pieces
    // filled, and an empty span makes no read.
    for (uint64_t done = 0; done < into.size();) {
        const uint64_t amount = std::min<uint64_t>(into.size() - done, kPiece);
        if (int16_t status = ReadStreamBytes(parameter, index, offset + done, amount, into.data() + done);
            status != 0)
            return Status(status, "Could not access stream data");
        done += amount;
    }
    return Status::Ok();
}

Status ReadWholeContainerStream(const HostData* parameter, int32_t index, std::span<uint8_t> into) {
    // The agent link's largest block: a larger stream is read a piece at a time.
    constexpr uint64_t kMostInOneAnswer = uint64_t{256} << 20;
    // Up to 256 MiB is one host read; above that the 4 MiB piece loop is used from offset 0.
    if (into.size() > kMostInOneAnswer)
        return ReadContainerStream(parameter, index, 0, into);
    if (int16_t status = ReadStreamBytes(parameter, index, 0, into.size(), into.data()); status != 0)
        return Status(status, "Could not access stream data");
    return Status::Ok();
}

std::optional<LargeBuffer> MapWholeContainerStream(const HostData* parameter, int32_t index, uint64_t size,
                                                   size_t front) {
    // Streams below LargeBuffer's mapping threshold answer none, so the caller reads them instead.
    if (size < LargeBuffer::kMappedFrom)
        return std::nullopt;
    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};
    int32_t file = -1;
    const HostBinaryData* binary = host::ConstDataRef(parameter).GetBinaryData().get();
    // A failing call, a host error in the record or no file descriptor all answer none.
    if (VellHost_BinaryData_GetSealedFile(binary, index, &file, &record) != 0 ||
        record.code != kHostErrorNone || file < 0)
        return std::nullopt;
    // The descriptor is held in a UniqueFd for the rest of the call while the file is mapped
    // behind front leading zero bytes.
    const UniqueFd held(file);
    return LargeBuffer::MapFileBehindZeros(held.Get(), static_cast<size_t>(size), front);
}

namespace {

Status AddCopied(host::BinaryDataRef data, FourCC type, std::span<const uint8_t> bytes) {
    // The size is narrowed to 32 bits; both callers reject larger sizes before reaching here.
    const int16_t status = data.Add(host::QuadChar(type), static_cast<uint32_t>(bytes.size()), bytes.data());
    return status == 0 ? Status::Ok() : Status(status);
}

// Hands the mapped pages of a sealed file of `size` bytes over with the file.
Status AddMappedSealed(host::BinaryDataRef data, FourCC type, const uint8_t* mapped, UniqueFd& file,
                       size_t size) {
    // The mapping is adopted into pages so that the host can take it over together with the file.
    LargeBuffer pages = LargeBuffer::AdoptMapped(const_cast<uint8_t*>(mapped), size);
    const int16_t status =
        data.AddSealedHandingOver(host::QuadChar(type), pages, file, static_cast<uint32_t>(size));
    // If the host refused but pages still holds the mapping, the bytes are added as a copy
    // instead; otherwise the host's status is answered as it is.
    if (status != 0 && pages.IsMapped()) // refused as a file: the bytes are still there to copy
        return AddCopied(data, type, pages.bytes());
    return status == 0 ? Status::Ok() : Status(status);
}

} // namespace

Status AddStreamConsuming(HostBinaryData* binary, FourCC type, std::vector<uint8_t>&& bytes) {
    // Moved into a local so the caller's vector is taken over on every path.
    std::vector<uint8_t> taken = std::move(bytes);
    host::BinaryDataRef data(binary);
    const size_t size = taken.size();
    // Host stream sizes are 32-bit.
    if (size > 0xFFFFFFFFu)
        return Status(kHostStatusOutOfRange);
    // Below the mapping threshold, or when no memory file can be made, the bytes are copied
    // instead.
    UniqueFd file = size >= LargeBuffer::kMappedFrom ? NewMemoryFile() : UniqueFd();
    if (!file.Valid())
        return AddCopied(data, type, taken);
    // Pages given back are faulted in afresh when the heap hands them out again: worth it only where
    // holding the bytes twice costs more than that.
    constexpr size_t kGiveBackFrom = size_t{16} << 20;
    // A 20 MiB stream gives its heap pages back while filling the file, so if mapping then fails
    // it answers kMemoryFull instead of copying; a 5 MiB stream keeps them and falls back to a
    // copy.
    const bool givenBack = size >= kGiveBackFrom;
    const uint8_t* mapped =
        FillAndSealMemoryFile(file.Get(), taken, givenBack) ? MapSealedMemoryFile(file.Get(), size) : nullptr;
    if (mapped == nullptr)
        return givenBack ? Status(err::kMemoryFull) : AddCopied(data, type, taken);
    // The heap bytes are released before the handover, so from here only the mapped pages hold the
    // stream.
    taken = {};
    return AddMappedSealed(data, type, mapped, file, size);
}

Status AddSealedStream(HostBinaryData* binary, FourCC type, SealedBytes&& sealed) {
    SealedBytes taken = std::move(sealed);
    // The same 32-bit limit on host stream sizes.
    if (taken.size > 0xFFFFFFFFu)
        return Status(kHostStatusOutOfRange);
    const auto size = static_cast<size_t>(taken.size);
    // A failed map answers kMemoryFull, and the sealed file goes away with taken.
    const uint8_t* mapped = MapSealedMemoryFile(taken.file.Get(), size);
    if (mapped == nullptr)
        return Status(err::kMemoryFull);
    return AddMappedSealed(host::BinaryDataRef(binary), type, mapped, taken.file, size);
}

// Answers the first listed embedded-file type present; with none, type is cleared, index becomes
// -1 and kFileNotFound is answered.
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
    // A text value is taken as a reference rather than image bytes; any other non-binary kind
    // answers an empty type without an error.
    if (nativeType == kNativeText)
        return kTypeReference;
    if (nativeType != kNativeBinary)
        return FourCC();
    host::ConstBinaryDataRef binary = data.GetBinaryData();
    const int32_t count = binary.GetCount();
    // A binary value with no streams is also a reference.
    if (count == 0)
        return kTypeReference;
    FourCC remembered;
    bool sawJPEG = false;
    // Companion streams are skipped; GIF, JFIF, KV image, PICT and TIFF answer at once, JPEG is
    // kept for last, and any other type is remembered with the later one winning: FILE, JPEG, PNGf
    // answers PNGf, while JPEG, SIZE answers JPEG.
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
    // Reached only when the container holds nothing but companion streams.
    return Status(err::kNotInContainer, "Parameter must be image or path");
}

Status CopyContainerStream(ByteBuffer& buffer, const HostData* parameter, FourCC type) {
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    const int32_t index = binary.GetIndex(host::QuadChar(type));
    if (index < 0)
        return Status(err::kNotInContainer, "The specified media type is not in the container");
    // The host's 32-bit stream size; the bytes are read straight into the buffer, which keeps its
    // zero after them.
    const uint32_t size = binary.GetSize(index);
    if (!buffer.AllocateForOverwrite(size).ok())
        return NoMemoryForImage();
    if (Status read = ReadContainerStream(parameter, index, 0, {buffer.Data(), size}); !read.ok()) {
        // A failed read frees the buffer, so no half-filled bytes stay and the tag shows it freed.
        buffer.Free();
        return read;
    }
    return Status::Ok();
}

Status ContainerImageLayoutOf(const HostData* parameter, ContainerImageLayout& layout, FourCC& type) {
    Result<FourCC> found = ContainerImageType(parameter);
    // type is always set, and left empty when no image type was found.
    type = found.ok() ? *found : FourCC();
    if (!found.ok())
        return found.status();
    // An empty type, for a non-binary value, and a reference both answer kNotInContainer without a
    // message.
    if (type.empty() || type == kTypeReference)
        return err::kNotInContainer;
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    layout = ContainerImageLayout{binary.GetIndex(host::QuadChar(type)), 0, 0, 0};
    if (layout.index < 0)
        return Status(err::kNotInContainer, "The specified media type is not in the container");
    layout.size = binary.GetSize(layout.index);
    if (type == kStreamKVImage) {
        // The image type word comes off; a PICT picture gets the file header area in front.
        uint8_t word[kKVImageTypeSize];
        // Fewer than 4 bytes cannot hold the type word, so a 3-byte KV stream is reported damaged.
        if (layout.size < kKVImageTypeSize)
            return Status(err::kNotInContainer, "The KV image in the container is damaged");
        if (int16_t status = ReadStreamBytes(parameter, layout.index, 0, kKVImageTypeSize, word); status != 0)
            return Status(status, "Could not access stream data");
        // The inner type replaces the KV type, so a KV image holding PICT also gets the header
        // zeros below.
        type = FourCC(LoadBE32(word));
        layout.skip = kKVImageTypeSize;
    }
    if (type == kStreamPICT)
        layout.zeros = kPICTHeaderSize;
    return Status::Ok();
}

Status ContainerImageToBuffer(const HostData* parameter, ByteBuffer& buffer, FourCC& type) {
    ContainerImageLayout layout;
    VELL_RETURN_IF_ERROR(ContainerImageLayoutOf(parameter, layout, type));
    if (!buffer.AllocateForOverwrite(layout.FileSize()).ok())
        return NoMemoryForImage();
    // The leading zeros are cleared here and the stream bytes follow them: a 1,004-byte KV stream
    // holding PICT gives kPICTHeaderSize zeros, then its last 1,000 bytes read from offset 4.
    std::memset(buffer.Data(), 0, static_cast<size_t>(layout.zeros));
    const Status read =
        ReadContainerStream(parameter, layout.index, layout.skip,
                            {buffer.Data() + layout.zeros, static_cast<size_t>(layout.size - layout.skip)});
    if (!read.ok()) {
        // A failed read frees the buffer rather than leaving it part-filled.
        buffer.Free();
        return read;
    }
    return Status::Ok();
}

Status WriteContainerImage(FileWriter& file, const HostData* parameter, const ContainerImageLayout& layout) {
    const uint8_t zeros[kPICTHeaderSize] = {};
    // The zeros are written at most kPICTHeaderSize bytes at a time, so any count works with the
    // fixed array.
    for (uint64_t left = layout.zeros; left > 0;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, sizeof zeros));
        VELL_RETURN_IF_ERROR(file.Write(zeros, piece));
        left -= piece;
    }
    const uint64_t length = layout.size - layout.skip;
    // The piece buffer is only as large as the first read needs, at most 256 KiB, and it is reused
    // for every read.
    std::unique_ptr<uint8_t[]> piece = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::min<uint64_t>(length, kStreamPieceSize)));
    // A 600 KiB stream is copied as reads and writes of 256, 256 and 88 KiB; the first failing
    // read or write ends the copy.
    for (uint64_t done = 0; done < length;) {
        const uint64_t amount = std::min<uint64_t>(length - done, kStreamPieceSize);
        if (int16_t status =
                ReadStreamBytes(parameter, layout.index, layout.skip + done, amount, piece.get());
            status != 0)
            return Status(status, "Could not access stream data");
        VELL_RETURN_IF_ERROR(file.Write(piece.get(), amount));
        done += amount;
    }
    return Status::Ok();
}

// Answers null for a type that is not listed.
const char* ExtensionForImageType(FourCC type) {
    for (const TypeExtension& row : kExtensions)
        if (row.type == type)
            return row.extension;
    return nullptr;
}

int16_t AddSizeStream(HostBinaryData* binaryData, uint16_t width, uint16_t height) {
    // Width then height, each as two big-endian bytes: 640 by 480 becomes 02 80 01 E0.
    const uint8_t bytes[4] = {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                              static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height)};
    return AddTypedStream(binaryData, kStreamSize, sizeof bytes, bytes);
}

FourCC FilterStreamType(FourCC type) {
    // Unless the flag is set, the size, fork and file-name types are hidden by answering an empty
    // type; the DPI type is not among them.
    if (!showCompanionStreams && (type == kStreamSize || type == kStreamFork || type == kStreamFileName))
        return FourCC();
    return type;
}

void SetShowCompanionStreams(bool show) {
    // Every later FilterStreamType call reads the new value, from any thread.
    showCompanionStreams = show;
}

} // namespace vell::files
