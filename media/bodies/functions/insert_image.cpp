// Vell_InsertImage ( filepath ; byReference ): an image file or web address stored in a container, embedded
// in its own format with its size and a preview, or as a reference to the file.
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "files/containers/file_reference.h"
#include "files/handler_support.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"

namespace vell::bodies::work {
namespace {

ResultAnswer<Filled> InsertImage(ContainerResult result, bodies::OpenedImage& image, bool byReference) {
    Result<images::ImageInfo> info = images::DescribeInsertedImage(image.importer);
    if (!info)
        return info.status();
    if (byReference) {
        if (!image.file)
            return ResultAnswer<Filled>::FailureWithCode0("Source must be a file to import by reference");
        return files::WriteFileReference(result.get(), *image.file, "image",
                                         static_cast<uint16_t>(info->width),
                                         static_cast<uint16_t>(info->height));
    }
    const images::ByteView data = image.importer.Data();
    return bodies::AnswerStreams(result, images::PrepareInsertedImage(images::Bytes(data.begin(), data.end()),
                                                                     image.importer.Format().type,
                                                                     bodies::CurrentPreviewSettings()));
}

} // namespace

ResultAnswer<Filled> Vell_InsertImage(ContainerResult result, bodies::OpenedImage& image, bool byReference) {
    BringAgentToFront();
    ResultAnswer<Filled> inserted = InsertImage(result, image, byReference);
    RestoreFrontApplication();
    return inserted;
}

} // namespace vell::bodies::work
