/*
 * Turns imported or decoded images into the streams a container stores. ConvertImage either copies
 * an importer's data unchanged (transcode) or re-encodes it through a registered exporter, with
 * options built by EncodeOptionsFor from ConversionSettings, where -1 means unset. The
 * native-image exports write a lossless depth-24 PICT behind its type word, and
 * PrepareInsertedImage keeps an inserted file's own bytes. Image encodes go through EncodeInto,
 * which lets a streaming encoder spill into a memory file and then keeps the result sealed or
 * copies it back, depending on its size. Previews are JPEGs made by EncodePreview, optionally with
 * PreviewMark's corner brackets painted white row by row as the rows reach the encoder.
 */
#include "media/images/image_conversion.h"

#include "base/large_buffer.h"
#include "media/images/image_sources.h"

#include <algorithm>

namespace vell::images {
namespace {

const FourCC kJpegType("JPEG");
const FourCC kJpeg2000Type("jp2 ");

// Encodes the rows into out's data. An encoder that streams hands its output on to a memory file as it is
// made (EncodeOptions::streamInto); out keeps a large output there, sealed, and takes a smaller one back
// into memory, where the host copies it like any small stream.
Status EncodeInto(const ImageCodec& codec, RowSource& rows, EncodeOptions options, ImageStreams& out) {
    // A writer that is not Valid (the system has no memory files) leaves streamInto unset, so the
    // encoder returns everything in its result and the first branch below takes it.
    MemoryFileWriter file;
    if (file.Valid())
        options.streamInto = &file;
    Result<Bytes> encoded = codec.encode(rows, options);
    if (!encoded)
        return encoded.status();
    // Nothing was streamed: the whole output is in the returned bytes, whether or not a file was
    // offered.
    if (file.Size() == 0) {
        out.data = std::move(*encoded);
        return Status::Ok();
    }
    // The returned bytes are appended after the streamed ones, so the file holds the whole output
    // in order; a failed append is reported as memory full.
    if (!file.Append(*encoded))
        return Status(err::kMemoryFull);
    SealedBytes sealed = file.Seal();
    if (!sealed.file.Valid())
        return Status(err::kMemoryFull);
    // An output of kMappedFrom bytes or more stays in the sealed file and out.data stays empty; a
    // smaller one that was still streamed in pieces is copied back into out.data.
    if (sealed.size >= LargeBuffer::kMappedFrom) {
        out.sealed = std::move(sealed);
        return Status::Ok();
    }
    out.data = CopyOfSealedBytes(sealed);
    // A copy shorter than the sealed size is reported as memory full instead of handing on cut
    // data.
    if (out.data.size() != sealed.size)
        return Status(err::kMemoryFull);
    return Status::Ok();
}

} // namespace

// A function-local static: one instance for the process, made on first use, which callers
// overwrite and later conversions read.
ConversionSettings& CurrentConversionSettings() {
    static ConversionSettings settings;
    return settings;
}

EncodeOptions EncodeOptionsFor(const ConversionSettings& s, const ImageInfo& source) {
    EncodeOptions o;
    // Each setting left at -1 keeps the EncodeOptions default.
    if (s.depth != -1)
        o.depth = s.depth;
    // A source resolution of 0 or below falls back to 72 on that axis.
    o.hRes = source.hRes > 0 ? source.hRes : 72.0;
    o.vRes = source.vRes > 0 ? source.vRes : 72.0;
    // vRes is looked at only when hRes is set. Example: hRes 300 and vRes -1 on a 72 dpi source
    // give 300 by 72.
    if (s.hRes != -1.0) {
        if (s.hRes > 0)
            o.hRes = s.hRes;
        if (s.vRes > 0)
            o.vRes = s.vRes;
    }
    // targetBytes wins: when both are set, the quality is dropped. A quality that is used is
    // clamped into [kMinQuality, kLosslessQuality].
    if (s.targetBytes != -1)
        o.targetBytes = s.targetBytes;
    else if (s.quality != -1)
        o.quality = std::clamp(s.quality, kMinQuality, kLosslessQuality);
    // Any non-zero value turns the flag on, and 0 turns it off.
    if (s.packBits != -1)
        o.packBits = s.packBits != 0;
    if (s.interlace != -1)
        o.interlace = s.interlace != 0;
    return o;
}

Result<ImageStreams> ConvertImage(ImageImporter& source, FourCC outputType,
                                  const ConversionSettings& settings, const PreviewSettings& preview) {
    // The step's sentence, then what failed (a limit of the output, a format the reader does not support).
    auto failed = [](const Status& s) {
        // An empty message gives "Conversion failed" alone; otherwise one space joins them, e.g.
        // "Conversion failed The image data holds fewer images."
        return Status(s.code(), "Conversion failed" + (s.message().empty() ? "" : " " + s.message()));
    };
    // The source's compressor type may name no exporter (a GIF's "gif "), which then fails below
    // with kBadComponentType.
    if (outputType.empty())
        outputType = source.Format().compressor;
    const ImageFormat* exporter = FindExporter(outputType);
    if (exporter == nullptr)
        return Status(err::kBadComponentType, "Could not find QT exporter for specified image type");
    // Only a set index selects an image. -1 keeps the importer's current image, and any other
    // negative value is sent as 0.
    if (settings.imageIndex != -1)
        if (Status s = source.SelectImage(static_cast<uint32_t>(std::max(settings.imageIndex, 0))); !s.ok())
            return failed(s);
    Result<ImageInfo> info = source.Info();
    if (!info)
        return failed(info.status());

    // Width and height start as the source's; only the JPEG 2000 step below replaces them.
    ImageStreams out{outputType, {}, info->width, info->height, {}};
    // A copy is possible only when the exporter is the very format object the source was read with
    // and the first image is selected.
    const bool sameFormat = exporter == &source.Format() && source.SelectedImage() == 1;
    // The data is copied when transcode is set and non-zero and neither depth nor resolution asks
    // for a re-encode; quality, packBits and interlace do not prevent the copy.
    if (settings.transcode != -1 && settings.transcode != 0 && sameFormat && settings.depth == -1 &&
        settings.hRes == -1.0) {
        // Not recompressed: the data as it is (a picture without its file header).
        Bytes data(source.Data().begin(), source.Data().end());
        if (outputType == kPictType) {
            Result<Bytes> picture = StripPictFileHeader(std::move(data));
            if (!picture)
                return failed(picture.status());
            data = std::move(*picture);
        }
        out.data = std::move(data);
    } else {
        Result<std::unique_ptr<RowSource>> rows = source.Rows();
        if (!rows)
            return failed(rows.status());
        // The colours keep their meaning where the output holds a profile.
        const Bytes profile = source.ColourProfile();
        EncodeOptions options = EncodeOptionsFor(settings, *info);
        options.colourProfile = profile;
        options.colourDescription = source.Description();
        // EncodeInto fills out.data or out.sealed; on failure the encoder's code is kept under
        // "Conversion failed".
        if (Status encoded = EncodeInto(*exporter->codec, **rows, options, out); !encoded.ok())
            return failed(encoded);
        // The warning is read after the encode has pulled the rows, so it covers trouble met while
        // decoding them.
        out.warning = (*rows)->Warning();
    }
    // Only a JPEG 2000 output is reopened from out.data, to get a preview and the size the written
    // file reports; any failure here leaves out as encoded, with no preview.
    if (outputType == kJpeg2000Type) {
        Result<ImageImporter> written = ImageImporter::Open(out.data, outputType);
        if (written) {
            Result<ImageStreams> made = MakePreview(*written, preview);
            if (made) {
                out.width = made->width;
                out.height = made->height;
                out.preview = std::move(made->preview);
            }
        }
    }
    return out;
}

namespace {

Result<Bytes> EncodePreview(RowSource& rows, const PreviewSettings& settings) {
    const ImageFormat* jpeg = FindExporter(kJpegType);
    if (jpeg == nullptr)
        return Status(err::kBadComponentType, "No codec for creating KV preview!");
    EncodeOptions options;
    // Depth 24, with the preview quality clamped into the codec's range.
    options.depth = 24;
    options.quality = std::clamp(settings.quality, kMinQuality, kLosslessQuality);
    Result<Bytes> encoded = [&] {
        // Without the mark, the rows go straight to the encoder. With it, each row passes through
        // PreviewMark::Apply first, and mark stays in scope until that encode returns.
        if (!settings.mark)
            return jpeg->codec->encode(rows, options);
        const PreviewMark mark(rows.Width(), rows.Height());
        FilteredRows marked(rows, [&mark](uint32_t y, uint8_t* row) { mark.Apply(y, row); });
        return jpeg->codec->encode(marked, options);
    }();
    // Any encoder message is replaced by "Preview creation failed"; only the code survives.
    if (!encoded)
        return Status(encoded.code(), "Preview creation failed");
    return encoded;
}

} // namespace

Result<ImageStreams> MakePreview(const ImageImporter& image, const PreviewSettings& settings) {
    Result<ImageInfo> info = image.Info();
    if (!info)
        return Status(info.code(), "Preview creation failed");
    ImageStreams out{image.Format().type, {}, info->width, info->height, {}};
    // A negative quality answers the size alone, without decoding any rows.
    if (settings.quality < 0)
        return out;
    Result<std::unique_ptr<RowSource>> rows = image.Rows();
    if (!rows)
        return Status(rows.code(), "Preview creation failed");
    Result<Bytes> jpeg = EncodePreview(**rows, settings);
    if (!jpeg)
        return jpeg.status();
    out.preview = std::move(*jpeg);
    return out;
}

Result<ImageStreams> MakePreview(const Image& image, const PreviewSettings& settings) {
    // An in-memory image has no format, so the type is left empty for the caller to set.
    ImageStreams out{FourCC(), {}, image.Width(), image.Height(), {}};
    if (settings.quality < 0)
        return out;
    // The rows borrow image, which outlives them within this call.
    auto rows = RowsOfBorrowed(image);
    Result<Bytes> jpeg = EncodePreview(*rows, settings);
    if (!jpeg)
        return jpeg.status();
    out.preview = std::move(*jpeg);
    return out;
}

namespace {

const ImageFormat* NativePictureExporter() {
    return FindExporter(kPictType);
}

// The rows as the picture of the plug-in's own image stream, behind its type word: the data of `picture`.
Status EncodeNativePicture(const ImageFormat& pict, RowSource& rows, double hRes, double vRes,
                           ImageStreams& picture) {
    EncodeOptions options;
    options.depth = 24;
    options.quality = kLosslessQuality;
    // Resolutions of 0 or below become 72.
    options.hRes = hRes > 0 ? hRes : 72.0;
    options.vRes = vRes > 0 ? vRes : 72.0;
    // The output begins with the PICT type word, which the native stream starts with (the tests
    // read it as big-endian).
    options.nativeImageTypeWord = true;
    if (Status encoded = EncodeInto(*pict.codec, rows, options, picture); !encoded.ok())
        return Status(encoded.code(), "Conversion to KV image failed");
    return Status::Ok();
}

// The picture's failure is checked first, so it is the one reported even when the preview also
// failed; next comes a preview failure. Only after both are the picture's bytes moved into out
// under the native type.
Result<ImageStreams> NativeStreams(Result<ImageStreams> out, ImageStreams&& picture, const Status& encoded) {
    if (!encoded.ok())
        return encoded;
    if (!out)
        return out;
    out->type = kNativeImageType;
    out->data = std::move(picture.data);
    out->sealed = std::move(picture.sealed);
    return out;
}

} // namespace

Result<ImageStreams> ExportNativeImage(const Image& image, double hRes, double vRes,
                                       const PreviewSettings& preview) {
    const ImageFormat* pict = NativePictureExporter();
    if (pict == nullptr)
        return Status(err::kBadComponentType, "Could not find QT exporter for KV image type");
    ImageStreams picture;
    // Here the picture is encoded first, and a failure returns before any preview is made; the
    // image is only borrowed, so both reads see it whole.
    if (Status encoded = EncodeNativePicture(*pict, *RowsOfBorrowed(image), hRes, vRes, picture);
        !encoded.ok())
        return encoded;
    return NativeStreams(MakePreview(image, preview), std::move(picture), Status::Ok());
}

Result<ImageStreams> ExportNativeImage(Image&& image, double hRes, double vRes,
                                       const PreviewSettings& preview) {
    const ImageFormat* pict = NativePictureExporter();
    if (pict == nullptr)
        return Status(err::kBadComponentType, "Could not find QT exporter for KV image type");
    // The preview first: the picture is then written from rows whose memory goes back as they are
    // read, so that the image and its picture are not held whole at once. A failing picture is still
    // the failure reported.
    Result<ImageStreams> out = MakePreview(image, preview);
    ImageStreams picture;
    // image is moved into the consuming rows and is not usable after this line.
    const Status encoded = EncodeNativePicture(*pict, *RowsConsuming(std::move(image)), hRes, vRes, picture);
    return NativeStreams(std::move(out), std::move(picture), encoded);
}

Result<ImageStreams> ExportNativeRows(const OpenRows& open, double hRes, double vRes,
                                      const PreviewSettings& preview) {
    const ImageFormat* pict = NativePictureExporter();
    if (pict == nullptr)
        return Status(err::kBadComponentType, "Could not find QT exporter for KV image type");
    Result<std::unique_ptr<RowSource>> rows = open();
    if (!rows)
        return rows.status();
    Result<ImageStreams> out = ImageStreams{FourCC(), {}, (*rows)->Width(), (*rows)->Height(), {}};
    // A failed preview is kept in out, not returned, so the picture is still written, and the
    // picture's own failure takes precedence in NativeStreams.
    if (preview.quality >= 0) {
        Result<Bytes> jpeg = EncodePreview(**rows, preview);
        if (jpeg)
            out->preview = std::move(*jpeg);
        else
            out = jpeg.status();
        // Fresh rows for the picture, since the preview's encode read the first ones; assigning
        // them destroys the first source.
        rows = open();
        if (!rows)
            return rows.status();
    }
    ImageStreams picture;
    const Status encoded = EncodeNativePicture(*pict, **rows, hRes, vRes, picture);
    // The warning is taken from the rows the picture read, and is set only on a successful result.
    const Status warning = (*rows)->Warning();
    out = NativeStreams(std::move(out), std::move(picture), encoded);
    if (out)
        out->warning = warning;
    return out;
}

Result<ImageInfo> DescribeInsertedImage(const ImageImporter& image) {
    // An importer that is not Valid is never asked for Info; it fails with kBadImageDescription.
    Result<ImageInfo> info =
        image.Valid() ? image.Info() : Result<ImageInfo>(Status(err::kBadImageDescription));
    // Every failure gets the same message, and only the code is kept.
    if (!info)
        return Status(info.code(), "Unrecognized image format");
    return info;
}

Result<ImageStreams> PrepareInsertedImage(Bytes file, FourCC type, const PreviewSettings& preview) {
    Result<ImageImporter> importer = ImageImporter::Open(std::move(file), type);
    if (!importer)
        return importer.status();
    Result<ImageInfo> info = DescribeInsertedImage(*importer);
    if (!info)
        return info.status();
    ImageStreams out{
        StreamTypeForCompressor(importer->Format().compressor), {}, info->width, info->height, {}};
    // JPEG and PICT data is stored without a preview; for other types a failed preview is dropped
    // silently.
    if (out.type != kJpegType && out.type != kPictType) {
        Result<ImageStreams> made = MakePreview(*importer, preview);
        if (made)
            out.preview = std::move(made->preview);
    }
    Bytes data(importer->Data().begin(), importer->Data().end());
    // A picture is stored without its file header; data too short for one fails here.
    if (out.type == kPictType) {
        Result<Bytes> picture = StripPictFileHeader(std::move(data));
        if (!picture)
            return picture.status();
        data = std::move(*picture);
    }
    out.data = std::move(data);
    return out;
}

PreviewMark::PreviewMark(uint32_t width, uint32_t height) : width_(width) {
    auto inset = [](Box b, int32_t h, int32_t v) {
        return Box{b.top + v, b.left + h, b.bottom - v, b.right - h};
    };
    // Example 100x60: m 60, t 1, a 3. r1 is r inset by (6, 3) = {3, 6, 57, 94}, r5 is r1 inset 3
    // vertically = {6, 6, 54, 94}, and b is r1 inset 3 horizontally = {3, 9, 57, 91}.
    const Box r{0, 0, int32_t(height), int32_t(width)};
    const int32_t m = std::min(r.bottom, r.right);
    const int32_t t = m < 128 ? 1 : m / 128; // the brackets' thickness
    const int32_t a = m < 32 ? 2 : m / 16;   // the length of their horizontal arms
    // Both insets are a 16th of the full right and bottom edges, so opposite sides shrink by the
    // same amount.
    const Box r1 = inset(r, r.right / 16, r.bottom / 16);
    const Box r5 = inset(r1, 0, r1.bottom / 16);
    const Box b = inset(r1, a, 0);
    // Parity over these seven decides each pixel. In the 100x60 example, corner pixel (6, 3) lies
    // only in r and r1, an even count, so it stays white; the centre lies in all seven and is
    // drawn.
    boxes_ = {r, r1, inset(r1, t, t), b, inset(b, 0, t), r5, inset(r5, t, 0)};
}

// A pixel is drawn when an odd number of the rectangles hold it.
bool PreviewMark::Undrawn(int32_t x, int32_t y) const {
    int inside = 0;
    // Boxes are half-open: the right and bottom edges are outside.
    for (const Box& b : boxes_)
        inside += x >= b.left && x < b.right && y >= b.top && y < b.bottom ? 1 : 0;
    return inside % 2 == 0;
}

void PreviewMark::Apply(uint32_t y, uint8_t* row) const {
    // Where the count of rectangles holding the row's pixels changes.
    std::array<int32_t, 16> edges{};
    // At most 7 boxes times 2 edges, plus the closing width, is 15 entries, which fits the 16 of
    // edges.
    size_t count = 0;
    for (const Box& b : boxes_) {
        // Boxes that miss this row, or are empty across, add no edges.
        if (int32_t(y) >= b.top && int32_t(y) < b.bottom && b.left < b.right) {
            // Clamped, so no edge lies outside the row.
            edges[count++] = std::clamp(b.left, 0, int32_t(width_));
            edges[count++] = std::clamp(b.right, 0, int32_t(width_));
        }
    }
    // Between two consecutive sorted edges the set of boxes holding a pixel does not change, so
    // testing Undrawn at a span's first pixel decides the whole span.
    std::sort(edges.begin(), edges.begin() + count);
    // The row's end closes the last span.
    edges[count++] = int32_t(width_);
    int32_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t to = edges[i];
        // Example, row 3 of 100x60: the edges are 0, 6, 9, 91, 94, 100, 100. The spans 6..9 and
        // 91..94 lie in two boxes and are painted; the rest lie in one or three.
        if (to > from && Undrawn(from, int32_t(y)))
            std::fill(row + 4 * size_t(from), row + 4 * size_t(to), uint8_t{255});
        from = std::max(from, to);
    }
}

} // namespace vell::images
