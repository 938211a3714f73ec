// What the image bodies share: the image a parameter names (a container's image stream, a file or a web
// address) opened for reading, the preview settings of the globals record, and the streams of a result
// written into the function's result as container data.
#pragma once

#include "base/status.h"
#include "core/shared/file_location.h"
#include "hostapi/types.h"
#include "media/images/image_conversion.h"

#include <optional>

namespace vell::media {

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

// result := container data with the image stream, "SIZE" and the preview when there is one. Answers the
// host's status of adding a stream.
Status SetImageStreamsResult(HostData* result, const images::ImageStreams& streams);

// Ends a body with the streams as its result, or with the error result of a failure to make or set them.
// A source that was decoded despite a fault (its data ended early: -39) still gives its result, and the
// fault is recorded in the last-error record under the function's name, so that the result is not taken
// for a whole image; the record is not touched otherwise.
int16_t FinishWithStreams(HostData* result, const Result<images::ImageStreams>& streams,
                          const char* functionName = nullptr);
// Ends a body with the error result of a failure.
int16_t FailWith(HostData* result, const Status& failure);

} // namespace vell::media
