// The ID3v2 tags of MP3 files and of MP3 sounds stored in containers: reading them as information lists
// and single values, reading pictures into container streams, setting frames from names and values, and
// writing a file's tags back: the ID3v2 tag as ID3v2.3 (an ID3v2.4 tag that holds frames ID3v2.3 cannot
// carry stays ID3v2.4) and an ID3v1 tag of the same values.
//
// Texts are UTF-8. An information list has one line per frame, "name: value" and a carriage return, in
// the order of the tag's frames.
#pragma once

#include "base/error_codes.h"
#include "base/status.h"
#include "hostapi/types.h"
#include "media/bodies/metadata/descriptor_stream.h"
#include "media/bodies/metadata/id3_frames.h"
#include "media/bodies/metadata/id3_v1_tag.h"

#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vell::bodies {

// An MP3's ID3v2 tag as TagLib reads it, with the frame ids of id3_frames.h. A tag at the start of the
// data is read from its plain copy (id3_stored_tag.h), so that frames TagLib would stop at do not hide
// the frames after them.
class ID3TagSource {
public:
    ID3TagSource() = default;
    ID3TagSource(const ID3TagSource&) = delete;
    ID3TagSource& operator=(const ID3TagSource&) = delete;

    // Reads the file's tag (an update of it that was cut short completed or undone first): 0, the file
    // code of what kept it from opening (-43 missing, -54 not readable ...), -1302 for an item that is
    // no plain file (a FIFO, a device: never opened), -1 when TagLib cannot read it.
    Status OpenFile(const std::string& path);
    // Reads the tag from a stream that outlives this source: 0 or -1.
    Status OpenStream(TagLib::IOStream* stream);

    // Closes the file that OpenFile read, whose tag has been read whole: Windows replaces no file that is
    // still open, so the file is closed before its update is written.
    void CloseFile();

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
    std::unique_ptr<DescriptorStream> fileStream_;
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

// The information list (no tag name) or the value of the named frame; none when the tag, the frame or
// every value is absent. With readAllAsCode the lines are named "@" and the frame's code and a tag name
// must be a code; otherwise lines are named by the table and other frames are left out. Comments are
// entity-encoded in a list ("#", "&", LF, CR) and have their line ends made CR as a single value. A
// picture as the named frame sets isPicture and gives an empty value.
std::optional<std::string> BuildID3InfoList(const ID3TagSource& source, const std::string& tagName,
                                            bool readAllAsCode, bool& isPicture);

// Adds the named picture frame's picture to the binary data as a "PNGf", "JPEG", "BMPf" or "GIFf"
// stream chosen by its MIME type: 0 (also when there is no such frame: no stream is added), -206 for
// another type, or the host's status of adding the stream.
int32_t ReadID3Picture(const ID3TagSource& source, const std::string& tagName, HostBinaryData* binaryData);

// Sets one frame: an empty name removes every frame; otherwise every frame of that kind is removed and,
// for a non-empty value, one new frame holds the value (ISO-8859-1 when it fits, else UTF-16 with a
// byte-order mark). -43 when the file is empty, -5240 for an unknown name or a frame without text.
Status SetID3TagValue(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& name,
                      const std::string& value);

// Applies an information list: lines "name: value" (blank lines skipped). -2740 for a name with a
// character outside 32 to 127 or without its ":", else the first failure of SetID3TagValue, else 0.
Status ParseInfoList(TagLib::ID3v2::Tag& tag, uint64_t fileSize, const std::string& text);

// The source's tag as it is to be written (empty when it has no frames): ID3v2.3, or ID3v2.4 for an
// ID3v2.4 tag holding frames that ID3v2.3 cannot carry (TDRL, RVA2 ...); genre texts as they are; an
// ID3v2.2 picture gets its MIME type from its image format. The padding is TagLib's for the source's
// data. -1 with the problem when the tag would lose frames: frames that were not read, encrypted or
// grouped frames, frames asking to be dropped when the tag changes.
Result<TagLib::ByteVector> RenderID3Tag(ID3TagSource& source);

// Updates the file at path with the rendered tag (none when it has no frames) in place of its old ID3v2
// tag, and an ID3v1 tag of the new values in place of its old one (none when no value is left). The file
// is updated in place (files/operations/file_update.h): it keeps its inode, owner, mode and extended
// attributes, and a file the user may not write is refused with -54. Fails with -1 and the problem (nothing
// is written then), or with the status of a failed write.
Status WriteID3Tags(ID3TagSource& source, const std::string& path);

} // namespace vell::bodies
