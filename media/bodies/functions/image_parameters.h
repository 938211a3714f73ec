// What the image bodies share: the image a parameter names (a container's image stream, a file or a web
// address) opened for reading, the preview settings of the globals record, and the streams of a result
// written into the function's result as container data.
#pragma once

#include "base/status.h"
#include "core/handlers/error_boundary.h"
#include "core/shared/file_location.h"
#include "hostapi/types.h"
#include "media/images/image_conversion.h"

#include <optional>

namespace vell::bodies {

struct OpenedImage {
    images::ImageImporter importer;
    std::optional<XFileSpec> file; // set when the parameter named a file
};

// The image of the parameter. Failures carry their message for the error result: 20403 before the
// imaging probe has succeeded, "Could not find referenced image file" for a parameter that names neither
// a container, a file nor an address that can be read, "Could not find QT importer for this type." for
// data no format reads, -108 for data above the image data cap.
Result<OpenedImage> OpenImageParameter(const HostData* parameter);
// The image of the one parameter of a function that takes exactly one: the count's failure, or the above.
Result<OpenedImage> OpenOnlyImageParameter(const HostDataVect* parms);

// Whether the image functions can work; the first call probes the imaging formats.
Status CheckImagingReady();

images::PreviewSettings CurrentPreviewSettings();

// result := container data with the image stream, "SIZE" and the preview when there is one. The image's
// bytes are handed over (files::AddStreamConsuming, or its sealed file: files::AddSealedStream), not copied.
// Answers the host's status of adding a stream.
Status SetImageStreamsResult(HostData* result, images::ImageStreams&& streams);

// Fills the result with the streams, or answers the failure to make or store them. A source that was
// decoded despite a fault (its data ended early: -39) still gives its result, with the fault handed back.
ResultAnswer<Filled> AnswerStreams(ContainerResult result, Result<images::ImageStreams> streams);

} // namespace vell::bodies
