// The ID3v2 tag of MP3 data on TagLib's types: read as information lists, single values and pictures,
// changed from names and values, rendered for writing (media/id3/id3_tags.h describes the rules).
#pragma once

#include "base/error_codes.h"
#include "base/status.h"
#include "media/id3/id3_tags.h"
#include "media/id3/taglib/id3_frames.h"
#include "media/id3/taglib/id3_v1_tag.h"

#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vell::id3 {

// An MP3's ID3v2 tag as TagLib reads it, with the frame ids of id3_frames.h. A tag at the start of the
// data is read from its plain copy (id3_stored_tag.h), so that frames TagLib would stop at do not hide
// the frames after them.
class ID3TagSource {
public:
    ID3TagSource() = default;
    ID3TagSource(const ID3TagSource&) = delete;
    ID3TagSource& operator=(const ID3TagSource&) = delete;

    // Reads the tag from a stream that outlives this source: 0 or -1.
    Status OpenStream(TagLib::IOStream* stream);

    // The ID3v2 tag; null when there is none.
    TagLib::ID3v2::Tag* Tag() const { return tag_; }
    // The tag, made empty when there is none (for writing).
    TagLib::ID3v2::Tag& TagForWriting();
    // 2, 3 or 4 for a tag read from the data; 0 without one.
    int MajorVersion() const { return majorVersion_; }
    // The bytes the tag took in the data as read (header, frames, padding and footer); 0 without one.
    uint64_t OriginalTagSize() const { return originalTagSize_; }
    // The size of the tag's body as stored (frames and padding); 0 without one.
    uint64_t OriginalBodySize() const { return originalBodySize_; }
    // The size of the data the tag was read from.
    uint64_t DataSize() const { return dataSize_; }
    // False when the tag holds frames that could not be read, or was found elsewhere than at the start
    // of the data: it cannot be written back without losing them.
    bool CompletelyRead() const { return completelyRead_; }
    // What the tag held for an ID3v1 tag when it was read.
    const ID3v1Fields& ID3v1FieldsAsRead() const { return v1FieldsAsRead_; }

private:
    ID3FrameFactory factory_;
    ID3FrameFactory layoutFactory_{false}; // for the tag as stored, read for its header and place
    std::unique_ptr<TagLib::MPEG::File> file_;
    std::unique_ptr<TagLib::ByteVectorStream> plainStream_;
    std::unique_ptr<TagLib::MPEG::File> plainFile_;
    TagLib::ID3v2::Tag* tag_ = nullptr;
    int majorVersion_ = 0;
    uint64_t originalTagSize_ = 0;
    uint64_t originalBodySize_ = 0;
    uint64_t dataSize_ = 0;
    bool completelyRead_ = true;
    ID3v1Fields v1FieldsAsRead_;
};

// The information list or the value of the named frame (ID3Tags::InfoList).
std::optional<std::string> BuildID3InfoList(const ID3TagSource& source, const std::string& tagName,
                                            bool readAllAsCode, bool& isPicture);

// The named picture frame's image (ID3Tags::Picture).
std::optional<ID3Picture> ID3PictureOf(const ID3TagSource& source, const std::string& tagName);

// Sets one frame (ID3Tags::SetValue).
Status SetID3TagValue(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& name,
                      const std::string& value);

// Applies an information list (ID3Tags::ApplyInfoList).
Status ParseInfoList(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& text);

// The source's tag as it is to be written (ID3Tags::Render). The padding is TagLib's for the source's
// data.
Result<TagLib::ByteVector> RenderID3Tag(ID3TagSource& source);

// The update of the file the source was read from (ID3Tags::PlanFileUpdate).
Result<ID3FileUpdate> PlanID3FileUpdate(ID3TagSource& source, ID3ByteSource& file);

} // namespace vell::id3
