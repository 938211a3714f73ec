// Vell_InsertImage ( filepath ; byReference ): an image file or web address stored in a container, embedded
// in its own format with its size and a preview, or as a reference to the file.
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "files/containers/file_reference.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"

namespace vell::bodies {
namespace {

int16_t InsertImage(const HostDataVect* parms, HostData* result) {
    if (Status count = CheckParameterCount(parms, 2); !count.ok())
        return media::FailWith(result, count);
    Result<bool> byReference = GetBooleanParameter(parms, 1);
    Result<media::OpenedImage> image = media::OpenImageParameter(ParameterAt(parms, 0).get());
    if (!image)
        return media::FailWith(result, image.status());
    Result<images::ImageInfo> info = images::DescribeInsertedImage(image->importer);
    if (!info)
        return media::FailWith(result, info.status());
    if (byReference && *byReference) {
        if (!image->file) {
            SetErrorResult(0, "Source must be a file to import by reference", kNativeEncoding);
            return FinishWithResultText(result);
        }
        Status written = WriteFileReference(result, *image->file, "image", static_cast<uint16_t>(info->width),
                                            static_cast<uint16_t>(info->height));
        if (!written.ok())
            return media::FailWith(result, written);
        DiscardResultText();
        return 0;
    }
    const images::ByteView data = image->importer.Data();
    return media::FinishWithStreams(
        result, images::PrepareInsertedImage(images::Bytes(data.begin(), data.end()),
                                             image->importer.Format().type, media::CurrentPreviewSettings()));
}

} // namespace

int16_t Vell_InsertImage(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    ClearContainerResult(result);
    BringAgentToFront();
    const int16_t answer = InsertImage(parms, result);
    RestoreFrontApplication();
    return answer;
}

} // namespace vell::bodies
