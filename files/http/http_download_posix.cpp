// The download on libcurl, the form of the platforms other than Windows.
#include "files/http/http_download.h"

#include "core/log/log.h"
#include "files/http/curl_library.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace vell::files {
namespace {

// Lets the easy handle be cleaned up on every return of DownloadURL.
struct EasyCleanup {
    void operator()(CURL* handle) const { curl::curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// Frees the whole header list, not only its head.
struct SListFree {
    void operator()(curl_slist* list) const { curl::curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SListFree>;

// The body as it arrives: each block libcurl hands over is appended to the one buffer.
struct Reception {
    // The cap on decoded bytes, copied from the limits before the transfer starts.
    uint64_t maxBytes = 0;
    ByteBuffer body;
    // libcurl reports both of these refusals as CURLE_WRITE_ERROR; these flags tell
    // StatusOfCurlCode which one happened.
    bool tooLarge = false;
    bool outOfMemory = false;
};

// libcurl's write callback: answering less than size times count makes it abort with
// CURLE_WRITE_ERROR.
size_t ReceiveBlock(char* bytes, size_t size, size_t count, void* context) {
    Reception& reception = *static_cast<Reception*>(context);
    const size_t length = size * count;
    // Compared as a remainder, so the sum cannot overflow; Size() never passes maxBytes, because
    // only blocks that fit are appended. With maxBytes 1000 and 900 held, a 200-byte block exceeds
    // the 100 left and stops the transfer.
    if (length > reception.maxBytes - reception.body.Size()) {
        reception.tooLarge = true;
        return 0; // aborts the transfer
    }
    if (!reception.body.Append({reinterpret_cast<const uint8_t*>(bytes), length}).ok()) {
        reception.outOfMemory = true;
        return 0;
    }
    return length;
}

// tooLarge is tested before outOfMemory; a write error with neither flag set answers
// kUnknownError.
Status StatusOfCurlCode(CURLcode code, const Reception& reception) {
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_WRITE_ERROR:
        if (reception.tooLarge)
            return err::kURLTooLarge;
        return reception.outOfMemory ? err::kMemoryFull : err::kUnknownError;
    case CURLE_FILESIZE_EXCEEDED:
        return err::kURLTooLarge;
    case CURLE_OUT_OF_MEMORY:
        return err::kMemoryFull;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return err::kURLUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return err::kURLBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return err::kURLCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return err::kURLCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return err::kURLTimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
        return err::kURLTooManyRedirects;
    case CURLE_BAD_CONTENT_ENCODING:
        return err::kURLCannotDecodeContent;
    case CURLE_WEIRD_SERVER_REPLY:
        return err::kURLBadServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return err::kURLConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
        return err::kURLUntrustedCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return err::kURLSecureConnectionFailed;
    default:
        return err::kUnknownError;
    }
}

// Sets every option; false when one of them is refused (an old libcurl).
bool Configure(CURL* curl, const char* address, const DownloadLimits& limits, curl_slist* headers,
               Reception& reception, char* errorText) {
    // curl_off_t is signed, so the cap is clamped to the int64 maximum; the default of 2^30 passes
    // unchanged.
    const auto maxBytes =
        static_cast<curl_off_t>(std::min<uint64_t>(limits.maxBytes, std::numeric_limits<int64_t>::max()));
    // Every option is set even after one is refused; the codes are judged together afterwards.
    const CURLcode codes[] = {
        curl::curl_easy_setopt(curl, CURLOPT_URL, address),
        curl::curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl::curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl::curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        curl::curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects),
        curl::curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L),
        curl::curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers),
        // Sends "Accept-Encoding: gzip, deflate" and decodes what comes back in either.
        curl::curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"),
        curl::curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L),
        curl::curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L),
        curl::curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds),
        curl::curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes),
        curl::curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds),
        curl::curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds),
        curl::curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, maxBytes),
        curl::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L),
        curl::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveBlock),
        curl::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception),
        curl::curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText),
    };
    return std::all_of(std::begin(codes), std::end(codes), [](CURLcode code) { return code == CURLE_OK; });
}

// curl_slist_append answers the list's head, or null when it fails. The unique_ptr lets go of the
// old head before taking the answer, so the list is never freed while it is still in use. On a
// failure the list built so far is freed.
HeaderList RequestHeaders() {
    HeaderList headers;
    for (const char* field : {"Accept-Charset: utf-8, iso-8859-1;q=0.5", "Accept: */*"}) {
        curl_slist* longer = curl::curl_slist_append(headers.get(), field);
        if (longer == nullptr)
            return nullptr;
        (void)headers.release();
        headers.reset(longer);
    }
    return headers;
}

} // namespace

Status DownloadURL(ByteBuffer& buffer, const char* address, int32_t& textEncoding,
                   const DownloadLimits& limits) {
    // A null address fails before libcurl is loaded.
    if (address == nullptr)
        return err::kURLBadURL;
    // Without libcurl no address can be loaded.
    if (Status loaded = LoadCurl(); !loaded.ok()) {
        LogPrintf(3, "Download failed: %s", loaded.message().c_str());
        // A library that cannot be loaded is reported as an unsupported address, carrying the
        // loader's message.
        return Status(err::kURLUnsupportedURL, loaded.message());
    }
    EasyHandle curl(curl::curl_easy_init());
    HeaderList headers = RequestHeaders();
    // Either one missing counts as no memory; whichever was made is freed by its owner.
    if (!curl || !headers)
        return err::kMemoryFull;
    Reception reception;
    reception.maxBytes = limits.maxBytes;
    // Zeroed so that an empty text means libcurl gave no detail, and the log then uses
    // curl_easy_strerror.
    char errorText[CURL_ERROR_SIZE] = {};
    if (!Configure(curl.get(), address, limits, headers.get(), reception, errorText))
        return err::kURLUnsupportedURL;

    const CURLcode outcome = curl::curl_easy_perform(curl.get());
    // Only transport failures end here; an HTTP error status still yields its body.
    if (Status status = StatusOfCurlCode(outcome, reception); !status.ok()) {
        LogPrintf(3, "Download failed (%d): %s", status.code(),
                  errorText[0] != '\0' ? errorText : curl::curl_easy_strerror(outcome));
        return status;
    }

    char* contentType = nullptr;
    // The string belongs to the handle, which lives until return. If nothing is stored, it stays
    // null and the encoding becomes 0.
    curl::curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &contentType);
    // The buffer is shrunk before it is handed over; if that fails, neither `buffer` nor
    // `textEncoding` is touched.
    if (Status status = reception.body.ShrinkToFit(); !status.ok())
        return status;
    buffer = std::move(reception.body);
    textEncoding = TextEncodingOfContentType(contentType);
    return 0;
}

} // namespace vell::files
