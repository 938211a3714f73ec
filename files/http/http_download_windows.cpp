// The download of a web address on WinHTTP: a synchronous GET with the one header field
// "Accept-Charset", the limits of the download on the other platforms (time to connect, a stalled or
// trickling transfer, the whole transfer, redirects, the size of the body), and a body shorter than its
// Content-Length refused. The address is read as UTF-8. An HTTP error status is not an error: its body
// is the data.
#include "files/http/http_download.h"

#include "base/error_codes.h"
#include "base/status.h"
#include "platform/windows/file_system.h"

#include <windows.h>

#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell::files {
namespace {

constexpr DWORD kCanonicalAddressBytes = 4096;
constexpr DWORD kSchemeUnits = 16;
constexpr DWORD kHostUnits = 256;
constexpr DWORD kPathUnits = 4096;
constexpr DWORD kHeaderBytes = 1024;
constexpr wchar_t kAcceptCharset[] = L"Accept-Charset: utf-8, iso-8859-1;q=0.5";

struct InternetCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

int32_t LastError() {
    return static_cast<int32_t>(GetLastError());
}

int TimeoutMilliseconds(long seconds) {
    return static_cast<int>(std::clamp<long>(seconds, 0, INT_MAX / 1000) * 1000);
}

// The received body: each block is appended to the one buffer as it comes.
struct Reception {
    ByteBuffer body;
    int32_t textEncoding = 0;
};

// A header field's value as text (its bytes are ASCII); none when the response has no such field.
std::optional<std::string> HeaderField(HINTERNET request, DWORD field) {
    wchar_t value[kHeaderBytes / sizeof(wchar_t)] = {};
    DWORD size = sizeof value;
    if (!WinHttpQueryHeaders(request, field, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::string text;
    for (const wchar_t* c = value; *c != L'\0'; ++c)
        text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    return text;
}

// Reads the response's body; 0, or the status of what went wrong.
Status ReceiveResponse(HINTERNET request, const DownloadLimits& limits, Reception& reception) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.totalTimeoutSeconds);
    if (!WinHttpReceiveResponse(request, nullptr))
        return LastError();
    std::optional<uint64_t> expected;
    if (std::optional<std::string> length = HeaderField(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(length->c_str(), &end, 10);
        if (end != length->c_str() && *end == '\0')
            expected = value;
    }
    if (expected && *expected > limits.maxBytes)
        return err::kURLTooLarge;
    if (std::optional<std::string> type = HeaderField(request, WINHTTP_QUERY_CONTENT_TYPE))
        reception.textEncoding = TextEncodingOfContentType(type->c_str());

    // A transfer slower than lowSpeedBytes a second over lowSpeedSeconds is given up: a server that
    // trickles a byte now and then never keeps the caller waiting until the time limit.
    const auto lowSpeedPeriod = std::chrono::seconds(limits.lowSpeedSeconds);
    const uint64_t lowSpeedMinimum = static_cast<uint64_t>(std::max<long>(limits.lowSpeedBytes, 0)) *
                                     std::max<long>(limits.lowSpeedSeconds, 0);
    auto periodStart = std::chrono::steady_clock::now();
    uint64_t periodBytes = 0;
    std::vector<uint8_t> chunk;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            return err::kURLTimedOut;
        if (now - periodStart >= lowSpeedPeriod) {
            if (periodBytes < lowSpeedMinimum)
                return err::kURLTimedOut;
            periodStart = now;
            periodBytes = 0;
        }
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            const int32_t error = LastError();
            return error != 0 ? error : err::kNoError;
        }
        if (available == 0)
            break;
        if (available > limits.maxBytes - reception.body.Size())
            return err::kURLTooLarge;
        try {
            chunk.resize(available);
        } catch (const std::bad_alloc&) {
            return err::kMemoryFull;
        }
        DWORD filled = 0;
        while (filled < available) {
            DWORD read = 0;
            if (!WinHttpReadData(request, chunk.data() + filled, available - filled, &read))
                return LastError();
            if (read == 0)
                break;
            filled += read;
        }
        if (Status status = reception.body.Append({chunk.data(), filled}); !status.ok())
            return status;
        periodBytes += filled;
        if (expected && reception.body.Size() >= *expected)
            break;
    }
    // The connection ended before the body the response announced: what came is not the data.
    if (expected && reception.body.Size() < *expected)
        return err::kURLConnectionLost;
    return err::kNoError;
}

// The address in the system's canonical form, its path left as written.
Result<std::wstring> CanonicalAddress(const std::wstring& address) {
    std::wstring canonical(kCanonicalAddressBytes / sizeof(wchar_t), L'\0');
    DWORD length = static_cast<DWORD>(canonical.size());
    const HRESULT result = UrlCanonicalizeW(address.c_str(), canonical.data(), &length, URL_DONT_SIMPLIFY);
    if (FAILED(result))
        return Status(static_cast<int32_t>(result & 0xFFFF));
    canonical.resize(length);
    return canonical;
}

void ApplyLimits(HINTERNET session, const DownloadLimits& limits) {
    // Resolving and connecting share the time to connect; a send or a receive that stalls is given up.
    const int connect = TimeoutMilliseconds(limits.connectTimeoutSeconds);
    const int stalled = TimeoutMilliseconds(limits.lowSpeedSeconds);
    WinHttpSetTimeouts(session, connect, connect, stalled, stalled);
    DWORD response = static_cast<DWORD>(stalled);
    WinHttpSetOption(session, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof response);
    DWORD redirects = static_cast<DWORD>(std::max<long>(limits.maxRedirects, 0));
    WinHttpSetOption(session, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
}

} // namespace

Status DownloadURL(ByteBuffer& buffer, const char* address, int32_t& textEncoding,
                   const DownloadLimits& limits) {
    if (address == nullptr)
        return err::kURLBadURL;
    Result<std::wstring> wide = windows::WideFromUtf8(address);
    if (!wide || wide->empty())
        return err::kURLBadURL;
    Internet session(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return LastError();
    ApplyLimits(session.get(), limits);
    Result<std::wstring> canonical = CanonicalAddress(*wide);
    if (!canonical)
        return canonical.code();

    wchar_t scheme[kSchemeUnits] = {}, host[kHostUnits] = {}, path[kPathUnits] = {}, extra[kPathUnits] = {};
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = kSchemeUnits;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostUnits;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPathUnits;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = kPathUnits;
    if (!WinHttpCrackUrl(canonical->c_str(), 0, 0, &parts))
        return LastError();
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    Internet connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
    if (!connection)
        return LastError();
    const std::wstring object = std::wstring(path) + extra;
    Internet request(WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request)
        return LastError();
    ApplyLimits(request.get(), limits);
    if (!WinHttpSendRequest(request.get(), kAcceptCharset, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0))
        return LastError();
    Reception reception;
    if (Status status = ReceiveResponse(request.get(), limits, reception); !status.ok())
        return status;
    if (Status status = reception.body.ShrinkToFit(); !status.ok())
        return status;
    buffer = std::move(reception.body);
    textEncoding = reception.textEncoding;
    return 0;
}

} // namespace vell::files
