// The tests' byte source: the bytes of a text.
#pragma once

#include "media/id3/id3_tags.h"

#include <algorithm>
#include <string>

namespace vell::id3::testing {

// Serves the bytes of a string as an ID3 byte source, so that tests can parse tags from literals.
class TextSource : public ID3ByteSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    uint64_t Size() const override { return text_.size(); }
    // Copies at most into.size() bytes from `offset` and returns how many it copied. An offset at
    // or past the end gives 0 rather than an error.
    size_t ReadAt(uint64_t offset, std::span<uint8_t> into) override {
        if (offset >= text_.size())
            return 0;
        // For example, a 10-byte text read at offset 8 into a 4-byte buffer gives a count of 2.
        const size_t count = std::min<size_t>(into.size(), text_.size() - offset);
        std::copy_n(text_.begin() + static_cast<long>(offset), count, into.begin());
        return count;
    }

private:
    std::string text_;
};

} // namespace vell::id3::testing
