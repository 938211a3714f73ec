// Turning images into container data: conversion to another format with the export settings of the
// 11-parameter call, the JPEG preview with its corner brackets, the plug-in's own image stream "KVIM"
// that transforms and effects answer, and the streams of an inserted image file.
//
// Each answers the streams of a container in this order: the image stream of `type`, "SIZE" with
// `width` and `height`, and "JPEG" when there is a preview.
#pragma once

#include "media/images/image_importer.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vell::images {

// The export settings of Vell_ConvertImage's 11-parameter call; -1 means "not set".
struct ConversionSettings {
    int32_t depth = -1;
    double hRes = -1.0;
    double vRes = -1.0;
    int32_t quality = -1;
    int32_t targetBytes = -1; // when set, quality is not applied
    int32_t imageIndex = -1;  // 1 is the first image
    int32_t transcode = -1;   // non-zero: copy the data unchanged when the format stays the same
    int32_t packBits = -1;
    int32_t interlace = -1;
};

// The settings of the last 11-parameter call in this process, used by every later conversion.
ConversionSettings& CurrentConversionSettings();

// The export options of the settings for a source of that information: an axis of the resolution is
// written only when hRes is set and the axis is above 0, else the source's resolution stays.
EncodeOptions EncodeOptionsFor(const ConversionSettings& settings, const ImageInfo& source);

struct PreviewSettings {
    int32_t quality = 512; // JPEG quality 0 to 1024; below 0: no preview
    bool mark = true;      // leave corner brackets undrawn
};

struct ImageStreams {
    FourCC type;
    Bytes data; // the image's bytes, unless they are in `sealed`
    uint32_t width = 0;
    uint32_t height = 0;
    std::optional<Bytes> preview; // a JPEG image
    // Ok, or what went wrong while the source was still decoded (RowSource::Warning).
    Status warning = Status::Ok();
    // The image's bytes when an encoder streamed them into a sealed memory file (an output of
    // LargeBuffer::kMappedFrom bytes or more, where the system has memory files): they reach the host
    // without being held twice on the way. `data` is then empty.
    SealedBytes sealed = {};

    uint64_t DataSize() const { return sealed.file.Valid() ? sealed.size : data.size(); }
    // A copy of the image's bytes, wherever they are.
    Bytes CopyOfData() const { return sealed.file.Valid() ? CopyOfSealedBytes(sealed) : data; }
};

// Converts the importer's image to the output type (an empty type: the source's compressor type).
// Failures: -2005 "Could not find QT exporter for specified image type"; the code of the export with
// "Conversion failed". A JPEG 2000 result has a preview; one that cannot be made is left out.
Result<ImageStreams> ConvertImage(ImageImporter& source, FourCC outputType,
                                  const ConversionSettings& settings, const PreviewSettings& preview);

// The size and (unless the quality is below 0) the JPEG preview of an image. Failures: the code with
// "Preview creation failed".
Result<ImageStreams> MakePreview(const ImageImporter& image, const PreviewSettings& settings);
Result<ImageStreams> MakePreview(const Image& image, const PreviewSettings& settings);

// The image as the plug-in's own image stream "KVIM" (a PICT picture of depth 24) with its size and
// preview. Failures: the code with "Conversion to KV image failed", or those of MakePreview.
Result<ImageStreams> ExportNativeImage(const Image& image, double hRes, double vRes,
                                       const PreviewSettings& preview);
// The same of an image that is done with: its memory goes back while the picture is written.
Result<ImageStreams> ExportNativeImage(Image&& image, double hRes, double vRes,
                                       const PreviewSettings& preview);

// The same of rows that `open` makes afresh for each use: once for the preview (unless its quality is
// below 0) and once for the picture, so that no whole image is held. The warning is that of the rows
// the picture was written from. Failures: those of `open`, and as above.
using OpenRows = std::function<Result<std::unique_ptr<RowSource>>()>;
Result<ImageStreams> ExportNativeRows(const OpenRows& open, double hRes, double vRes,
                                      const PreviewSettings& preview);

// The information of an image file inserted into a container (by reference, its size); the code with
// "Unrecognized image format" when its headers cannot be read.
Result<ImageInfo> DescribeInsertedImage(const ImageImporter& image);

// The streams of an image file inserted into a container: its data under the stream type of its
// compressor (a picture without its file header), and a preview unless it is a JPEG or a picture (a
// preview that cannot be made is left out). Failures: those of ImageImporter::Open, and the code with
// "Unrecognized image format" when the headers cannot be read.
Result<ImageStreams> PrepareInsertedImage(Bytes file, FourCC type, const PreviewSettings& preview);

// The corner brackets of a preview: the pixels left undrawn (white) in the four corners, t pixels thick
// (1 below 128 pixels on the shorter side, else a 128th of it), along the corners of the image's
// rectangle inset by a 16th of its right and bottom edges.
class PreviewMark {
public:
    PreviewMark(uint32_t width, uint32_t height);
    bool Undrawn(int32_t x, int32_t y) const;
    // Sets the undrawn pixels of row y white.
    void Apply(uint32_t y, uint8_t* row) const;

private:
    struct Box {
        int32_t top, left, bottom, right;
    };
    std::array<Box, 7> boxes_;
    uint32_t width_;
};

} // namespace vell::images
