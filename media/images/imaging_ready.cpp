/*
 * Records whether imaging can work. ProbeImaging checks the framework version, finds a JPEG
 * exporter and encodes one white pixel with it, and only full success sets the flag that
 * ImagingReady reads.
 */
#include "media/images/imaging_ready.h"

#include "media/images/image_formats.h"

#include <atomic>

namespace vell::images {
namespace {

std::atomic<bool> ready{false};

} // namespace

Status ProbeImaging(uint32_t frameworkVersion) {
    // The flag is cleared first, so a probe that fails after an earlier success leaves imaging
    // marked not ready.
    ready = false;
    if (frameworkVersion < kOldestImagingVersion)
        return Status(err::kParamError, "The imaging framework is too old.");
    const ImageFormat* jpeg = FindExporter(FourCC("JPEG"));
    if (jpeg == nullptr)
        return Status(err::kBadComponentType);
    Result<Image> pixel = Image::Filled(1, 1, kWhite);
    if (!pixel)
        return pixel.status();
    auto rows = RowsOfBorrowed(*pixel);
    // The encoded bytes are dropped; only whether encoding succeeded matters.
    Result<Bytes> written = jpeg->codec->encode(*rows, {});
    if (!written)
        return written.status();
    ready = true;
    return Status::Ok();
}

bool ImagingReady() {
    return ready;
}

} // namespace vell::images
