// Something that holds bytes, as one parameter gives it: a file, a web address or a container's stream;
// and the reader that fills a byte buffer from it.
#pragma once

#include "base/fourcc.h"
#include "base/status.h"
#include "core/shared/file_location.h"
#include "files/containers/byte_buffer.h"
#include "files/containers/file_bytes.h"
#include "hostapi/types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vell::files {

class MediaSource {
public:
    enum Kind : int32_t {
        kNone = 0,
        kFile = 1,
        kURL = 2,
        kContainerData = 3,
    };

    Kind GetKind() const { return kind_; }
    // What the source holds; null (or empty) for the other kinds.
    const XFileSpec* FileSpec() const { return kind_ == kFile ? spec_.get() : nullptr; }
    const std::string& URL() const { return url_; }
    const ByteBuffer& ContainerData() const { return data_; }

    // Releases what the source holds; kind none.
    void Clear();
    // Each fails with -108 only (the source is then cleared).
    Status SetFileSpec(const XFileSpec& location);
    Status SetURL(const std::string& address);
    // Takes the buffer's bytes over.
    Status SetContainerData(ByteBuffer& buffer);

private:
    Kind kind_ = kNone;
    std::unique_ptr<XFileSpec> spec_;
    std::string url_;
    ByteBuffer data_;
};

// The source a parameter names: a container's stream of streamType, an existing file, or an "http://" or
// "https://" address. A failure carries its message ("Could not find referenced file" for a parameter
// that names no such source).
Status MediaSourceFromParameter(const HostData* parameter, FourCC streamType, MediaSource& source);

// The source's bytes. For a download textEncoding becomes the host encoding of the response's character
// set, or UTF-8 (1) when the body began with a UTF-8 byte-order mark, which is removed; other sources
// leave it as it is. A file larger than the limit is refused with the limit's answer before it is read.
// Answers 0 or a status (-4 for a source of kind none).
Status ReadMediaSource(ByteBuffer& buffer, const MediaSource& source, int32_t& textEncoding,
                       FileReadLimit fileLimit = {});

} // namespace vell::files
