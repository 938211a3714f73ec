#include "files/containers/media_source.h"

#include "base/error_codes.h"
#include "core/handlers/parameters.h"
#include "files/containers/container_streams.h"
#include "files/containers/file_bytes.h"
#include "files/http/http_download.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"

#include <cstring>
#include <new>

namespace vell::files {
namespace {

bool IsWebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// Fewer than three bytes can never hold the mark, so the size test also keeps memcmp inside the
// buffer.
bool BeginsWithUTF8Mark(const ByteBuffer& buffer) {
    return buffer.Size() >= 3 && std::memcmp(buffer.Data(), "\xEF\xBB\xBF", 3) == 0;
}

// The buffer without its first `count` bytes.
Status DropLeadingBytes(ByteBuffer& buffer, uint64_t count) {
    // A fresh buffer of Size() - count bytes is filled and moved over the old one. The subtraction
    // is unsigned, so count must not exceed Size(); the one caller passes 3 only after
    // BeginsWithUTF8Mark has checked that. If allocation fails, the buffer is left as it was.
    ByteBuffer rest;
    VELL_RETURN_IF_ERROR(rest.AllocateForOverwrite(buffer.Size() - count));
    std::memcpy(rest.Data(), buffer.Data() + count, static_cast<size_t>(rest.Size()));
    buffer = std::move(rest);
    return Status::Ok();
}

Status CopyBytes(const ByteBuffer& from, ByteBuffer& to) {
    VELL_RETURN_IF_ERROR(to.AllocateForOverwrite(from.Size()));
    // memcpy is skipped for an empty source, whose Data() may be null.
    if (from.Size() > 0)
        std::memcpy(to.Data(), from.Data(), static_cast<size_t>(from.Size()));
    return Status::Ok();
}

// The failing code is kept and only the message is replaced, so a missing file still answers its
// own code with "Could not find referenced file".
Status NotFound(const Status& status) {
    return Status(status.code(), "Could not find referenced file");
}

} // namespace

// Resets every member whatever the kind, so no setter can leave a stale spec, address or buffer
// behind.
void MediaSource::Clear() {
    kind_ = kNone;
    spec_.reset();
    url_.clear();
    data_.Free();
}

Status MediaSource::SetFileSpec(const XFileSpec& location) {
    Clear();
    try {
        // Clear has already run, so on bad_alloc the source stays of kind none.
        spec_ = std::make_unique<XFileSpec>(location);
    } catch (const std::bad_alloc&) {
        return err::kMemoryFull;
    }
    kind_ = kFile;
    return Status::Ok();
}

Status MediaSource::SetURL(const std::string& address) {
    Clear();
    try {
        url_ = address;
    } catch (const std::bad_alloc&) {
        return err::kMemoryFull;
    }
    kind_ = kURL;
    return Status::Ok();
}

Status MediaSource::SetContainerData(ByteBuffer& buffer) {
    Clear();
    // Moves the buffer in, so the caller's buffer no longer holds the bytes; this setter has no
    // failing path.
    data_ = std::move(buffer);
    kind_ = kContainerData;
    return Status::Ok();
}

Status MediaSourceFromParameter(const HostData* parameter, FourCC streamType, MediaSource& source) {
    // Clearing first means every failure below leaves the source of kind none.
    source.Clear();
    XFileSpec location;
    const Status status = ResolvePathParameter(location, parameter);
    // The parameter is a container, not a path. A missing stream of streamType fails with the
    // copy's own code and message.
    if (status.code() == err::kContainerHasData) {
        ByteBuffer buffer;
        VELL_RETURN_IF_ERROR(CopyContainerStream(buffer, parameter, streamType));
        return source.SetContainerData(buffer);
    }
    // A status that carries its own message is passed through unchanged, before any web-address
    // test.
    if (!status.message().empty())
        return status; // a folder code that says itself what is wrong with it
    // The path did not resolve, so the parameter's text gets a second chance as a web address;
    // anything else is reported as not found with the resolver's code.
    if (!status.ok()) {
        const std::string text = DataToCString(parameter);
        if (!IsWebAddress(text))
            return NotFound(status);
        if (Status set = source.SetURL(text); !set.ok())
            return NotFound(set);
        return Status::Ok();
    }
    if (Status set = source.SetFileSpec(location); !set.ok())
        return NotFound(set);
    return Status::Ok();
}

Status ReadMediaSource(ByteBuffer& buffer, const MediaSource& source, int32_t& textEncoding,
                       FileReadLimit fileLimit) {
    switch (source.GetKind()) {
    case MediaSource::kFile: {
        std::string path;
        if (Status status = FileSpecToNativePath(*source.FileSpec(), path); !status.ok())
            return status;
        return ReadFileToBuffer(path, buffer, fileLimit);
    }
    case MediaSource::kURL: {
        // A local is filled so that textEncoding changes only when the download and the mark
        // handling both succeed.
        int32_t encoding = 0;
        if (Status status = DownloadURL(buffer, source.URL().c_str(), encoding); !status.ok())
            return status;
        // The mark overrides whatever character set the download reported.
        if (BeginsWithUTF8Mark(buffer)) {
            VELL_RETURN_IF_ERROR(DropLeadingBytes(buffer, 3));
            encoding = kEncodingUTF8;
        }
        textEncoding = encoding;
        return Status::Ok();
    }
    case MediaSource::kContainerData:
        // The bytes are copied, not moved, so the source still holds them and can be read again.
        return CopyBytes(source.ContainerData(), buffer);
    default:
        // Kind none ends here with kNotImplemented.
        return err::kNotImplemented;
    }
}

} // namespace vell::files
