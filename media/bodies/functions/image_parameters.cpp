/*
 * Opens the image that a function parameter names as an importer over bytes held once in memory,
 * taken from a container's image stream, a file, or an http or https address. OpenImageParameter
 * checks that imaging is ready, then tries the parameter as a path. A container answer goes to the
 * stream reader and a resolved file to the file reader. Otherwise the parameter's text, after
 * CutAtCR, is tried as a web address. Every source caps its data at images::kMaxImageDataBytes,
 * keeps kMemoryFull as it is, and gives other failures the shared missing-file message.
 * SetImageStreamsResult and AnswerStreams go the other way, packing a conversion's streams into
 * the result container.
 */
#include "media/bodies/functions/image_parameters.h"

#include "base/error_codes.h"
#include "base/large_buffer.h"
#include "core/handlers/parameters.h"
#include "core/shared/globals.h"
#include "files/containers/container_streams.h"
#include "files/containers/file_bytes.h"
#include "files/handler_support.h"
#include "files/http/http_download.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"
#include "media/framework/version.h"
#include "media/images/image_sources.h"
#include "media/images/imaging_ready.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace vell::bodies {
namespace {

// Used for every failure to reach a path, file or download other than memory, so these all read
// alike in the error result.
constexpr const char* kNoImageFile = "Could not find referenced image file";

bool IsWebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// The bytes of the buffer, its storage taken over rather than copied (the buffer is released): the data is
// held once while the image is decoded. -108 when the storage cannot be cut to the bytes.
Result<LargeBuffer> TakeOut(files::ByteBuffer& buffer) {
    // Read before TakeStorage, because taking the storage releases the buffer.
    const uint64_t size = buffer.Size();
    LargeBuffer bytes = buffer.TakeStorage();
    try {
        bytes.Resize(size_t(size)); // without the zero behind the bytes
    } catch (const std::bad_alloc&) {
        // A failed resize answers kMemoryFull with no message of its own.
        return Status(err::kMemoryFull);
    }
    return bytes;
}

// Opening the data: a cap on its size stays -108, any other failure names the missing importer.
template <class Data>
Result<images::ImageImporter> OpenData(Data data, FourCC type) {
    Result<images::ImageImporter> importer = images::ImageImporter::Open(std::move(data), type);
    // Only kMemoryFull keeps its plain status, so a cap on the size still reads as memory; every
    // other failure keeps its code under the importer sentence.
    if (!importer && importer.code() != err::kMemoryFull)
        return Status(importer.code(), "Could not find QT importer for this type.");
    return importer;
}

// The container's image stream read once, straight into the bytes the importer reads: every byte is
// written (the front zeroed, the rest read), so the buffer is not cleared first.
Result<OpenedImage> OpenContainerImage(const HostData* parameter) {
    Result<FourCC> type = files::ContainerImageType(parameter);
    if (!type)
        return type.status();
    // An empty type or a reference stream is no image data held in the container.
    if (*type == FourCC() || *type == files::kTypeReference)
        return Status(err::kNotInContainer, "Parameter must be image or path");
    host::ConstBinaryDataRef binary = host::ConstDataRef(parameter).GetBinaryData();
    const int32_t index = binary.GetIndex(host::QuadChar(*type));
    if (index < 0)
        return Status(err::kNotInContainer, "The specified media type is not in the container");
    const uint64_t size = binary.GetSize(index);
    // Checked before anything is allocated, so an oversized stream costs nothing and reports like
    // the file and download caps.
    if (size > images::kMaxImageDataBytes)
        return Status(err::kMemoryFull);
    // Up to four bytes of the stream's start, clipped to shorter streams; only the native type
    // reads them, and for other types PlaceContainerImage sees zeros.
    uint8_t head[4] = {};
    const std::span<uint8_t> headBytes(head, std::min<size_t>(size, sizeof head));
    if (*type == images::kNativeImageType)
        VELL_RETURN_IF_ERROR(files::ReadContainerStream(parameter, index, 0, headBytes));
    // The buffer holds front zero bytes, then the stream from offset skip on: front 8, skip 4 and
    // size 100 give 104 bytes, with stream bytes 4 to 99 at offsets 8 to 103.
    Result<images::ContainerImagePlacement> placement = images::PlaceContainerImage(*type, headBytes);
    if (!placement)
        return placement.status();
    // The plug-in's own picture, made by the agent, is held in a sealed memory file: its pages are mapped
    // rather than copied, behind the front, whose zeros cover its type word.
    const bool native = *type == images::kNativeImageType && placement->front >= placement->skip;
    std::optional<LargeBuffer> mapped =
        native ? files::MapWholeContainerStream(parameter, index, size, placement->front - placement->skip)
               : std::nullopt;
    LargeBuffer data;
    if (mapped) {
        data = std::move(*mapped);
    } else {
        try {
            data = LargeBuffer(placement->front + size - placement->skip, false);
        } catch (const std::bad_alloc&) {
            return Status(err::kMemoryFull, "Insufficient memory to copy image data");
        }
        if (native) {
            // Asked for whole, so that the host hands back the file it came in.
            VELL_RETURN_IF_ERROR(files::ReadWholeContainerStream(
                parameter, index, data.bytes().subspan(placement->front - placement->skip)));
        } else {
            VELL_RETURN_IF_ERROR(files::ReadContainerStream(parameter, index, placement->skip,
                                                            data.bytes().subspan(placement->front)));
        }
    }
    // Must come after the reads, since the native paths write into the front; reading first and
    // zeroing afterwards leaves every byte written.
    std::memset(data.data(), 0, placement->front);
    Result<images::ImageImporter> importer = OpenData(std::move(data), placement->type);
    if (!importer)
        return importer.status();
    // A container image carries no file, so insertion by reference refuses it.
    return OpenedImage{std::move(*importer), std::nullopt};
}

Result<OpenedImage> OpenImageFile(const XFileSpec& location) {
    std::string path;
    if (Status status = files::FileSpecToNativePath(location, path); !status.ok())
        return Status(status.code(), kNoImageFile);
    files::ByteBuffer file;
    // The read is capped like the container stream; only a memory failure keeps its plain status.
    if (Status status = files::ReadFileToBuffer(path, file, {images::kMaxImageDataBytes}); !status.ok())
        return status.code() == err::kMemoryFull ? Status(err::kMemoryFull)
                                                 : Status(status.code(), kNoImageFile);
    Result<LargeBuffer> bytes = TakeOut(file);
    if (!bytes)
        return bytes.status();
    // No type is given here, unlike a container image, which passes its placement's type.
    Result<images::ImageImporter> importer = OpenData(std::move(*bytes), FourCC());
    if (!importer)
        return importer.status();
    // The location is kept so that the image can later be referred to rather than embedded.
    return OpenedImage{std::move(*importer), location};
}

Result<OpenedImage> OpenImageAddress(const std::string& address) {
    files::DownloadLimits limits;
    limits.maxBytes = images::kMaxImageDataBytes;
    files::ByteBuffer body;
    int32_t encoding = 0;
    if (Status status = files::DownloadURL(body, address.c_str(), encoding, limits); !status.ok())
        return status.code() == err::kMemoryFull ? Status(err::kMemoryFull)
                                                 : Status(status.code(), kNoImageFile);
    Result<LargeBuffer> bytes = TakeOut(body);
    if (!bytes)
        return bytes.status();
    Result<images::ImageImporter> importer = OpenData(std::move(*bytes), FourCC());
    if (!importer)
        return importer.status();
    return OpenedImage{std::move(*importer), std::nullopt};
}

} // namespace

Status CheckImagingReady() {
    static std::once_flag probed;
    // call_once probes once per process, its result discarded; readiness is read on every call, so
    // a failed probe keeps answering the error without probing again.
    std::call_once(probed, [] { (void)images::ProbeImaging(media::kFrameworkVersion); });
    if (!images::ImagingReady())
        return Status(err::kImagingNotReady, "QuickTime required components are not installed");
    return Status::Ok();
}

Result<OpenedImage> OpenImageParameter(const HostData* parameter) {
    VELL_RETURN_IF_ERROR(CheckImagingReady());
    XFileSpec location;
    const Status resolved = files::ResolvePathParameter(location, parameter);
    // kContainerHasData marks a parameter that holds container data; it is read as a stream, not
    // treated as a failure.
    if (resolved.code() == err::kContainerHasData)
        return OpenContainerImage(parameter);
    if (resolved.ok())
        return OpenImageFile(location);
    std::string text = DataToCString(parameter);
    CutAtCR(text);
    if (IsWebAddress(text))
        return OpenImageAddress(text);
    // The path resolution's own code is kept, under the missing-file sentence.
    return Status(resolved.code(), kNoImageFile);
}

Result<OpenedImage> OpenOnlyImageParameter(const HostDataVect* parms) {
    // The count is checked before any source is opened or read.
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, 1));
    return OpenImageParameter(files::ParameterAt(parms, 0).get());
}

images::PreviewSettings CurrentPreviewSettings() {
    images::PreviewSettings preview;
    // Without the shared globals the preview keeps its default settings; a nonzero previewMark
    // turns the mark on.
    if (const VELLARIONGLOBALS* globals = SharedGlobals()) {
        preview.quality = globals->previewQuality;
        preview.mark = globals->previewMark != 0;
    }
    return preview;
}

Status SetImageStreamsResult(HostData* result, images::ImageStreams&& streams) {
    host::BinaryData binary;
    // A valid sealed file is handed over as a sealed stream; otherwise the byte data is consumed.
    if (Status added = streams.sealed.file.Valid()
                           ? files::AddSealedStream(binary.get(), streams.type, std::move(streams.sealed))
                           : files::AddStreamConsuming(binary.get(), streams.type, std::move(streams.data));
        !added.ok())
        return Status(added.code(), "Could not store the image in the container");
    // Width and height are stored as 16-bit values, so sides above 65535 do not fit.
    if (int16_t status = files::AddSizeStream(binary.get(), static_cast<uint16_t>(streams.width),
                                              static_cast<uint16_t>(streams.height));
        status != 0)
        return Status(status, "Could not store the image in the container");
    // The preview goes in last as a JPEG stream, after the image and "SIZE", and only when there
    // is one.
    if (streams.preview) {
        if (int16_t status = binary.Add(host::QuadChar(files::kStreamJPEG), *streams.preview); status != 0)
            return Status(status, "Could not store the image in the container");
    }
    // The result is set only after every stream is added, so a failure above leaves the result as
    // it was.
    host::DataRef(result).SetBinaryData(binary, true);
    return Status::Ok();
}

ResultAnswer<Filled> AnswerStreams(ContainerResult result, Result<images::ImageStreams> streams) {
    // A failure to make the streams is answered before anything is written into the result.
    if (!streams)
        return streams.status();
    VELL_RETURN_IF_ERROR(SetImageStreamsResult(result.get(), std::move(*streams)));
    return Filled{streams->warning};
}

} // namespace vell::bodies
