/*
 * Steps through consecutive size-prefixed boxes in a byte span, handing out each box's type, body
 * and offset. Once a header or size is bad it stays failed and yields nothing more. FindChild is a
 * linear scan built on this iterator, so it also stops at the first bad box.
 */
#include "media/framework/box_reader.h"

namespace vell::media {

std::optional<Box> BoxIterator::Next() {
    if (failed_ || bytes_.size() - at_ < 8)
        return std::nullopt;
    const uint8_t* p = bytes_.data() + at_;
    uint64_t size = LoadBE32(p);
    size_t header = 8;
    if (size == 1) {
        if (bytes_.size() - at_ < 16) {
            failed_ = true;
            return std::nullopt;
        }
        size = LoadBE64(p + 8);
        header = 16;
    } else if (size == 0) {
        // A size of 0 takes all the bytes that are left, so such a box is always the last one.
        size = bytes_.size() - at_;
    }
    if (size < header || size > bytes_.size() - at_) {
        failed_ = true;
        return std::nullopt;
    }
    Box box{FourCC(LoadBE32(p + 4)), bytes_.subspan(at_ + header, size_t(size) - header), at_};
    at_ += size_t(size);
    return box;
}

std::optional<Box> FindChild(std::span<const uint8_t> bytes, FourCC type) {
    BoxIterator boxes(bytes);
    while (auto box = boxes.Next()) {
        if (box->type == type)
            return box;
    }
    return std::nullopt;
}

} // namespace vell::media
