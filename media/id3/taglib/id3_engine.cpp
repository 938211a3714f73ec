// The module's ID3Tags: TagLib's reading of one tag behind the plain interface.
#include "media/id3/id3_tags.h"
#include "media/id3/taglib/byte_source_stream.h"
#include "media/id3/taglib/id3_tag_source.h"

#include <type_traits>

namespace vell::id3 {
namespace {

// Reads one piece of data once: stream_ is set as soon as a read is tried, and read_ only when
// TagLib opened it. Queries go straight to source_, while every change, render and file plan first
// needs a successful read.
class TagLibID3Tags final : public ID3Tags {
public:
    Status Read(ID3ByteSource& data) override {
        // A second read is refused even when the first one failed, because stream_ is set before
        // OpenStream runs.
        if (stream_)
            return Status(err::kUnknownError, "the tag has been read");
        // The stream is kept as a member because source_ goes on reading through it after Read
        // returns.
        stream_ = std::make_unique<ByteSourceStream>(data);
        const Status status = source_.OpenStream(stream_.get());
        read_ = status.ok();
        return status;
    }
    bool CompletelyRead() const override { return source_.CompletelyRead(); }

    std::optional<std::string> InfoList(const std::string& tagName, bool readAllAsCode,
                                        bool& isPicture) const override {
        return BuildID3InfoList(source_, tagName, readAllAsCode, isPicture);
    }
    std::optional<ID3Picture> Picture(const std::string& tagName) const override {
        return ID3PictureOf(source_, tagName);
    }

    Status SetValue(uint64_t fileSize, const std::string& name, const std::string& value) override {
        VELL_RETURN_IF_ERROR(CheckRead());
        return SetID3TagValue(source_.TagForWriting(), fileSize, name, value);
    }
    Status ApplyInfoList(uint64_t fileSize, const std::string& text) override {
        VELL_RETURN_IF_ERROR(CheckRead());
        return ParseInfoList(source_.TagForWriting(), fileSize, text);
    }
    Result<std::vector<uint8_t>> Render() override {
        VELL_RETURN_IF_ERROR(CheckRead());
        Result<TagLib::ByteVector> rendered = RenderID3Tag(source_);
        if (!rendered)
            return rendered.status();
        // The bytes are copied into a plain vector, so callers of the interface see no TagLib
        // types.
        return std::vector<uint8_t>(rendered->begin(), rendered->end());
    }
    Result<ID3FileUpdate> PlanFileUpdate(ID3ByteSource& file) override {
        VELL_RETURN_IF_ERROR(CheckRead());
        return PlanID3FileUpdate(source_, file);
    }

private:
    // Changing or rendering a tag needs one that was read.
    Status CheckRead() const {
        return read_ ? Status::Ok() : Status(err::kUnknownError, "no tag has been read");
    }

    // Declared before source_, so it is destroyed after it, while the TagLib files that read
    // through it still exist.
    std::unique_ptr<ByteSourceStream> stream_; // outlives the source's TagLib files
    ID3TagSource source_;
    bool read_ = false;
};

} // namespace
} // namespace vell::id3

// The module's one exported symbol (the module is built with every other symbol hidden).
#if defined(_WIN32)
#define VELL_ID3_EXPORT
#else
#define VELL_ID3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VELL_ID3_EXPORT void VellNewID3Tags(std::unique_ptr<vell::id3::ID3Tags>* tags);

// The exported function must have the entry type that the loader resolves, or the call through
// NewID3TagsEntry would use the wrong signature.
static_assert(std::is_same_v<decltype(&VellNewID3Tags), vell::id3::NewID3TagsEntry>);

// The object is built inside the module, so its code and its virtual table come from the module's
// copy of TagLib.
extern "C" void VellNewID3Tags(std::unique_ptr<vell::id3::ID3Tags>* tags) {
    *tags = std::make_unique<vell::id3::TagLibID3Tags>();
}
