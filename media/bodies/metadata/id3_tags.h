// The ID3 tags of MP3 files and of MP3 sounds stored in containers, read and written through the ID3
// module (media/id3/id3_tags.h): the files opened, pictures added to the host's binary data, and a file's
// update written.
#pragma once

#include "base/status.h"
#include "hostapi/types.h"
#include "media/bodies/metadata/descriptor_source.h"
#include "media/id3/id3_tags.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vell::bodies {

// The tag of one MP3 file or container stream.
class ID3TagSource {
public:
    // Reads the file's tag (an update of it that was cut short completed or undone first): 0, the file
    // code of what kept it from opening (-43 missing, -54 not readable ...), -1302 for an item that is
    // no plain file (a FIFO, a device: never opened), -1 when TagLib cannot read it, or the failure to
    // load the ID3 module.
    Status OpenFile(const std::string& path);
    // Reads the tag from data that outlives this source: 0, -1, or the failure to load the ID3 module.
    Status OpenStream(id3::ID3ByteSource& data);

    // Closes the file that OpenFile read, whose tag has been read whole: Windows replaces no file that is
    // still open, so the file is closed before its update is written.
    void CloseFile();

    // The tag; valid once an open has loaded the module (an unreadable file leaves it without a tag).
    id3::ID3Tags& Tags() const { return *tags_; }

private:
    Status LoadModule();

    std::unique_ptr<DescriptorSource> file_;
    std::unique_ptr<id3::ID3Tags> tags_;
};

// Adds the named picture frame's picture to the binary data as a "PNGf", "JPEG", "BMPf" or "GIFf"
// stream chosen by its MIME type: 0 (also when there is no such frame: no stream is added), -206 for
// another type, or the host's status of adding the stream.
int32_t ReadID3Picture(const ID3TagSource& source, const std::string& tagName, HostBinaryData* binaryData);

// Updates the file at path with the rendered tag (none when it has no frames) in place of its old ID3v2
// tag, and an ID3v1 tag of the new values in place of its old one (none when no value is left). The file
// is updated in place (files/operations/file_update.h): it keeps its inode, owner, mode and extended
// attributes, and a file the user may not write is refused with -54. Fails with -1 and the problem (nothing
// is written then), or with the status of a failed write.
Status WriteID3Tags(ID3TagSource& source, const std::string& path);

} // namespace vell::bodies
