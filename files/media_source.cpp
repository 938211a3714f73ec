/*
 * Holds where a file's bytes come from (a file location, a web address, or bytes copied out of a
 * container) and reads them on request. Each setter clears the source first, so it holds one kind
 * at a time. MediaSourceFromParameter decides the kind from a host parameter, and ReadMediaSource
 * later turns that kind into a byte buffer.
 */
#include "files/media_source.h"

#include "core/parameters.h"
#include "core/result_text.h"
#include "files/container_streams.h"
#include "files/file_bytes.h"
#include "files/file_status.h"
#include "files/http_download.h"
#include "files/path_parameters.h"
#include "files/path_writers.h"

#include <cstring>
#include <new>

namespace vell {
namespace {

// Answered by ReadMediaSource for a source that holds nothing.
constexpr int32_t kNoSource = -4;

bool IsWebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// The UTF-8 byte order mark EF BB BF.
bool BeginsWithUTF8Mark(const ByteBuffer& buffer) {
    return buffer.Size() >= 3 && std::memcmp(buffer.Data(), "\xEF\xBB\xBF", 3) == 0;
}

// The buffer without its first `count` bytes; 0 or -108.
int32_t DropLeadingBytes(ByteBuffer& buffer, uint64_t count) {
    // The caller must ensure count is at most the size; the buffer is replaced only after the copy
    // succeeds, so a failed allocation leaves it whole.
    ByteBuffer rest;
    if (int32_t status = rest.AllocateForOverwrite(buffer.Size() - count); status != 0)
        return status;
    std::memcpy(rest.Data(), buffer.Data() + count, static_cast<size_t>(rest.Size()));
    buffer = std::move(rest);
    return 0;
}

int32_t CopyBytes(const ByteBuffer& from, ByteBuffer& to) {
    if (int32_t status = to.AllocateForOverwrite(from.Size()); status != 0)
        return status;
    if (from.Size() > 0)
        std::memcpy(to.Data(), from.Data(), static_cast<size_t>(from.Size()));
    return 0;
}

} // namespace

void MediaSource::Clear() {
    kind_ = kNone;
    spec_.reset();
    url_.clear();
    data_.Free();
}

int32_t MediaSource::SetFileSpec(const XFileSpec& location) {
    Clear();
    try {
        spec_ = std::make_unique<XFileSpec>(location);
    } catch (const std::bad_alloc&) {
        return kFileNoMemory;
    }
    kind_ = kFile;
    return 0;
}

int32_t MediaSource::SetURL(const std::string& address) {
    Clear();
    try {
        url_ = address;
    } catch (const std::bad_alloc&) {
        return kFileNoMemory;
    }
    kind_ = kURL;
    return 0;
}

int32_t MediaSource::SetContainerData(ByteBuffer& buffer) {
    Clear();
    // Takes the caller's bytes by moving them; never fails.
    data_ = std::move(buffer);
    kind_ = kContainerData;
    return 0;
}

// Answers 0 once the source is set, else 1. A container with data is taken first. Any other path
// that fails to resolve is tried as a web address before its error is reported.
int MediaSourceFromParameter(const HostData* parameter, uint32_t streamType, MediaSource& source) {
    source.Clear();
    XFileSpec location;
    const int32_t status = ResolvePathParameter(location, parameter);
    if (status == kContainerHasData) {
        ByteBuffer buffer;
        if (CopyContainerStream(buffer, parameter, streamType) != 0)
            return 1;
        source.SetContainerData(buffer);
        return 0;
    }
    if (status == kFolderCodeReported)
        return 1;
    if (status != 0) {
        const std::string text = DataToCString(parameter);
        if (IsWebAddress(text)) {
            if (int32_t set = source.SetURL(text); set != 0) {
                SetErrorResult(set, "Could not find referenced file", kNativeEncoding);
                return 1;
            }
            return 0;
        }
        SetErrorResult(status, "Could not find referenced file", kNativeEncoding);
        return 1;
    }
    if (int32_t set = source.SetFileSpec(location); set != 0) {
        SetErrorResult(set, "Could not find referenced file", kNativeEncoding);
        return 1;
    }
    return 0;
}

// Only a URL source sets textEncoding; file and container reads leave the caller's value.
int32_t ReadMediaSource(ByteBuffer& buffer, const MediaSource& source, int32_t& textEncoding) {
    switch (source.GetKind()) {
    case MediaSource::kFile: {
        std::string path;
        if (int32_t status = FileSpecToPOSIXPath(*source.FileSpec(), path); status != 0)
            return status;
        return ReadFileToBuffer(path, buffer);
    }
    case MediaSource::kURL: {
        int32_t encoding = 0;
        if (int32_t status = DownloadURL(buffer, source.URL().c_str(), encoding); status != 0)
            return status;
        // A mark overrides the download's encoding and is removed: a 10-byte body becomes 7 bytes
        // of UTF-8.
        if (BeginsWithUTF8Mark(buffer)) {
            if (int32_t status = DropLeadingBytes(buffer, 3); status != 0)
                return status;
            encoding = kEncodingUTF8;
        }
        textEncoding = encoding;
        return 0;
    }
    case MediaSource::kContainerData:
        // Copied, so the source keeps its bytes for another read.
        return CopyBytes(source.ContainerData(), buffer);
    default:
        return kNoSource;
    }
}

} // namespace vell
