// The ID3v2 tags of MP3 data, read and written through TagLib behind an interface of plain records. On
// Linux TagLib comes with the module libvellid3-<processor>.so beside the program, loaded when a call first
// reads or writes a tag, so that starting the plug-in or the agent does not map and relocate TagLib; the
// Windows build and the tests link the module's code.
//
// Texts are UTF-8. An information list has one line per frame, "name: value" and a carriage return, in
// the order of the tag's frames. The tag is written back as ID3v2.3 (an ID3v2.4 tag that holds frames
// ID3v2.3 cannot carry stays ID3v2.4) with an ID3v1 tag of the same values.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vell::id3 {

// The bytes a tag is read from: a file or a stream of the host's binary data.
class ID3ByteSource {
public:
    virtual ~ID3ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads up to into.size() bytes at the offset: the count read, which is short at the end of the data
    // and 0 when a read fails.
    virtual size_t ReadAt(uint64_t offset, std::span<uint8_t> into) = 0;
};

// A picture frame's image; streamType 0 for a MIME type that names no image type of a container stream.
struct ID3Picture {
    uint32_t streamType = 0; // "PNGf", "JPEG", "BMPf" or "GIFf"
    std::vector<uint8_t> bytes;
};

// What updating a file writes: the new ID3v2 tag (none when it is empty), the file's bytes from
// keptStart to keptEnd (the audio between the old tags), and the new ID3v1 tag (none when it is empty).
struct ID3FileUpdate {
    std::vector<uint8_t> tag;
    uint64_t keptStart = 0;
    uint64_t keptEnd = 0;
    std::vector<uint8_t> v1Tag;
};

// The tag of one piece of MP3 data.
class ID3Tags {
public:
    virtual ~ID3Tags() = default;

    // Reads the data's tag; the data must outlive this object. 0, or -1 when TagLib cannot read it.
    virtual Status Read(ID3ByteSource& data) = 0;
    // False when the tag holds frames that could not be read, or was found elsewhere than at the start of
    // the data: it cannot be written back without losing them.
    virtual bool CompletelyRead() const = 0;

    // The information list (no tag name) or the value of the named frame; none when the tag, the frame
    // or every value is absent. With readAllAsCode the lines are named "@" and the frame's code and a tag
    // name must be a code; otherwise lines are named by the table and other frames are left out. Comments
    // are entity-encoded in a list ("#", "&", LF, CR) and have their line ends made CR as a single value.
    // A picture as the named frame sets isPicture and gives an empty value.
    virtual std::optional<std::string> InfoList(const std::string& tagName, bool readAllAsCode,
                                                bool& isPicture) const = 0;
    // The named picture frame's image; none when there is no such frame.
    virtual std::optional<ID3Picture> Picture(const std::string& tagName) const = 0;

    // Sets one frame: an empty name removes every frame; otherwise every frame of that kind is removed
    // and, for a non-empty value, one new frame holds the value (ISO-8859-1 when it fits, else UTF-16 with
    // a byte-order mark). -43 when the file is empty (fileSize 0), -5240 for an unknown name or a frame
    // without text.
    virtual Status SetValue(uint64_t fileSize, const std::string& name, const std::string& value) = 0;
    // Applies an information list: lines "name: value" (blank lines skipped). -2740 for a name with a
    // character outside 32 to 127 or without its ":", else the first failure of SetValue, else 0.
    virtual Status ApplyInfoList(uint64_t fileSize, const std::string& text) = 0;

    // The tag as it is to be written (empty when it has no frames): ID3v2.3, or ID3v2.4 for an ID3v2.4
    // tag holding frames that ID3v2.3 cannot carry (TDRL, RVA2 ...); genre texts as they are; an ID3v2.2
    // picture gets its MIME type from its image format. -1 with the problem when the tag would lose
    // frames: frames that were not read, encrypted or grouped frames, frames asking to be dropped when
    // the tag changes.
    virtual Result<std::vector<uint8_t>> Render() = 0;
    // The update of the file the tag was read from, as it is now (read again for its tags' places): the
    // rendered tag in place of its old ID3v2 tag, and an ID3v1 tag of the new values in place of its old
    // one. -1 with the problem when the tag cannot be written back (above, or the file's tag is not where
    // it was read).
    virtual Result<ID3FileUpdate> PlanFileUpdate(ID3ByteSource& file) = 0;
};

// A new object for one tag: kFeatureUnsupported, naming the module and the reason, when the module
// cannot be loaded.
Result<std::unique_ptr<ID3Tags>> NewID3Tags();

// The module's one entry, extern "C" VellNewID3Tags: a new object for one tag.
using NewID3TagsEntry = void (*)(std::unique_ptr<ID3Tags>* tags);

} // namespace vell::id3
