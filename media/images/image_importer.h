// An image opened for reading: its data, the format that reads it and which of its images is meant.
// Information comes from the headers alone; pixels are decoded only when rows are asked for.
#pragma once

#include "base/fourcc.h"
#include "base/large_buffer.h"
#include "media/images/image_codec.h"
#include "media/images/image_formats.h"

#include <functional>

namespace vell::images {

class ImageImporter {
public:
    // Opens the data with the format of that type when it recognises the data, else with the format the
    // data's first bytes show. -2005 when no format reads it; -108 for data above kMaxImageDataBytes.
    static Result<ImageImporter> Open(Bytes data, FourCC type = FourCC());
    // The same of data in a large buffer, which the importer keeps (it is not copied).
    static Result<ImageImporter> Open(LargeBuffer data, FourCC type = FourCC());

    const ImageFormat& Format() const { return *format_; }
    ByteView Data() const { return data_; }
    // The size of the image data, without a picture file's header.
    uint64_t DataSize() const;

    // Which image the importer reads: 1 is the first. -50 for an image the data does not hold.
    Status SelectImage(uint32_t index);
    uint32_t SelectedImage() const { return index_ + 1; }

    // Whether the data is what the format reads (its first bytes are right).
    bool Valid() const { return format_->codec->matches(data_); }
    Result<ImageInfo> Info() const { return format_->codec->readInfo(data_, index_); }
    Result<std::unique_ptr<RowSource>> Rows() const { return format_->codec->openRows(data_, index_); }
    Result<Image> Decode() const;
    // The image's text items in the order its data holds them; none for a format that stores none.
    std::vector<TextItem> TextItems() const {
        return format_->codec->readTextItems != nullptr ? format_->codec->readTextItems(data_)
                                                        : std::vector<TextItem>{};
    }

    // The selected image's gamma, chromaticities and sRGB intent, where its format stores them.
    ColourDescription Description() const {
        return format_->codec->readColourDescription != nullptr
                   ? format_->codec->readColourDescription(data_, index_)
                   : ColourDescription{};
    }

    // The selected image's ICC colour profile; empty when it has none.
    Bytes ColourProfile() const {
        return format_->codec->readColourProfile != nullptr ? format_->codec->readColourProfile(data_, index_)
                                                            : Bytes{};
    }

private:
    ImageImporter(Bytes bytes, LargeBuffer buffer, const ImageFormat* format)
        : bytes_(std::move(bytes)), buffer_(std::move(buffer)), format_(format) {
        data_ = bytes_.empty() ? ByteView(buffer_.bytes()) : ByteView(bytes_);
    }

    // The data is in one of these; moving either keeps its bytes where they are.
    Bytes bytes_;
    LargeBuffer buffer_;
    ByteView data_;
    const ImageFormat* format_;
    uint32_t index_ = 0;
};

// Rows of another source passed through a function that may change each row (given with its number).
class FilteredRows final : public RowSource {
public:
    template <class Filter>
    FilteredRows(RowSource& source, Filter filter)
        : RowSource(source.Width(), source.Height(), source.HasAlpha()), source_(source),
          filter_(std::move(filter)) {}

    Status ReadRow(uint8_t* row) override {
        VELL_RETURN_IF_ERROR(source_.ReadRow(row));
        filter_(next_++, row);
        return Status::Ok();
    }

private:
    RowSource& source_;
    std::function<void(uint32_t, uint8_t*)> filter_;
    uint32_t next_ = 0;
};

} // namespace vell::images
