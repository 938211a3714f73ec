// The synchronous HTTP(S) download of a web address into a byte buffer, on libcurl: one handle per call,
// certificate checks on, time limits on connecting and on a stalled transfer and on the whole transfer, a
// cap on the size, redirects followed only to http and https addresses, the content encodings gzip and
// deflate decoded. An HTTP error status is no failure: the error page's body is the data (callers read
// the error bodies of web services).
#pragma once

#include "base/status.h"

#include "files/containers/byte_buffer.h"

#include <cstdint>
#include <memory>

namespace vell::files {

// A download fails with the platform's URL-loading error codes (err::kURL..., -1 for an unknown
// failure); an HTTP error status is no failure.

// The setting (environment variable) of the longest time a whole download may take, in seconds.
inline constexpr const char* kDownloadTimeLimitSetting = "VELLARION_DOWNLOAD_TIME_LIMIT";
inline constexpr long kDefaultDownloadTimeLimitSeconds = 300;
inline constexpr long kMaxDownloadTimeLimitSeconds = 24 * 3600;

struct DownloadLimits {
    uint64_t maxBytes = uint64_t{1} << 30; // decoded bytes
    long connectTimeoutSeconds = 30;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is given up: a server that
    // trickles a byte now and then never keeps the caller waiting until the time limit.
    long lowSpeedBytes = 1024;
    long lowSpeedSeconds = 30;
    long totalTimeoutSeconds = kDefaultDownloadTimeLimitSeconds;
    long maxRedirects = 10;
};

// The limits of a download with the time limit of the setting (a whole number of seconds from 1 to a
// day; anything else leaves the default of 5 minutes).
DownloadLimits ConfiguredDownloadLimits();

// GETs the address (UTF-8) within ConfiguredDownloadLimits. On success the buffer holds the body (also
// of an HTTP error status) and textEncoding the host encoding of the response's character set (0 when
// the response names none). Answers 0 or a status (above, -108).
Status DownloadURL(ByteBuffer& buffer, const char* address, int32_t& textEncoding);
Status DownloadURL(ByteBuffer& buffer, const char* address, int32_t& textEncoding,
                   const DownloadLimits& limits);

// The agent's form of the download, as its image and movie bodies use it: the body in a new block of
// its own (a download without bytes gives an empty block; a leading byte-order mark is kept), and the
// host encoding of the response's character set when contentEncoding is given. On a failure of the
// transfer its status is answered and neither the block nor the encoding is touched.
Status DownloadURLToHandle(std::unique_ptr<ByteBuffer>& handle, const char* address,
                           int32_t* contentEncoding);

// The host encoding of the character set named in a Content-Type value ("text/html; charset=utf-8"),
// compared without regard to case; 0 when it names none.
int32_t TextEncodingOfContentType(const char* contentType);

} // namespace vell::files
