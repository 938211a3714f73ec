/*
 * Opens image data with the format found from its type and bytes, then answers each request
 * through that format's codec for the chosen image. Both Open overloads check the size and find
 * the format through ImporterFor. Each then hands the data to the private constructor with the
 * other holder left empty. SelectImage stores a zero-based index, which Info, Rows and Decode pass
 * on to the codec.
 */
#include "media/images/image_importer.h"

#include "media/images/pict.h"

namespace vell::images {

namespace {

// The size is checked before the search, so FindImporter never sees data above kMaxImageDataBytes.
Result<const ImageFormat*> ImporterFor(ByteView data, FourCC type) {
    if (data.size() > kMaxImageDataBytes)
        return Status(err::kMemoryFull, "The image data is too large.");
    const ImageFormat* format = FindImporter(type, data);
    if (format == nullptr)
        return Status(err::kBadComponentType, "Could not find QT importer for this type.");
    return format;
}

} // namespace

Result<ImageImporter> ImageImporter::Open(Bytes data, FourCC type) {
    Result<const ImageFormat*> format = ImporterFor(data, type);
    if (!format)
        return format.status();
    return ImageImporter(std::move(data), LargeBuffer(), *format);
}

Result<ImageImporter> ImageImporter::Open(LargeBuffer data, FourCC type) {
    Result<const ImageFormat*> format = ImporterFor(data.bytes(), type);
    if (!format)
        return format.status();
    return ImageImporter(Bytes(), std::move(data), *format);
}

uint64_t ImageImporter::DataSize() const {
    // If PictPictureOffset finds no picture, the whole size is answered. For example, an offset of
    // 512 in 1512 bytes gives 1000.
    if (format_->type == FourCC("PICT"))
        return data_.size() - PictPictureOffset(data_).value_or(0);
    return data_.size();
}

Status ImageImporter::SelectImage(uint32_t index) {
    if (index == 0)
        return Status(err::kParamError, "There is no image 0.");
    // The count comes from image 0's information, whatever image is selected now.
    Result<ImageInfo> info = format_->codec->readInfo(data_, 0);
    if (!info)
        return info.status();
    // A count of 3 accepts 1 to 3, which are stored as 0 to 2.
    if (index > info->imageCount)
        return Status(err::kParamError, "The image data holds fewer images.");
    index_ = index - 1;
    return Status::Ok();
}

Result<Image> ImageImporter::Decode() const {
    Result<std::unique_ptr<RowSource>> rows = Rows();
    if (!rows)
        return rows.status();
    return ReadImage(**rows);
}

} // namespace vell::images
