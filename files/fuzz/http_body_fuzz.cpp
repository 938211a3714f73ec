// Fuzzes what a download makes of a server's answer: the body in each content coding and framing, the
// character set of the Content-Type, and the body as the text result that InsertFile makes of a web
// address. A loopback server answers with the input: its first byte picks the answer's form (bits 0-1:
// no content coding, gzip, deflate or one that is not offered; bit 2: chunked; bit 3: no length, the end
// of the connection ends the body; bits 4-5: the status), the Content-Type value runs to the first zero
// byte (none when empty) and the body follows it.
#include "files/containers/media_source.h"
#include "files/containers/text_from_bytes.h"
#include "files/http/http_download.h"
#include "hostapi/host.h"
#include "testing/loopback_http_server.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace vell;
using namespace vell::files;

std::unique_ptr<vell::testing::LoopbackHttpServer> server;

// The body as one chunk and the last, empty one.
std::string Chunked(std::string_view body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return body.empty() ? "0\r\n\r\n" : size + std::string(body) + "\r\n0\r\n\r\n";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Straight to the loopback server, never through a proxy.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    server = std::make_unique<vell::testing::LoopbackHttpServer>(
        std::map<std::string, vell::testing::HttpResponse>{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t form = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t end = std::min(rest.find('\0'), rest.size());
    // One header field, as the client hands its value over: without line ends and without the white space
    // around it (form feeds and vertical tabs too).
    std::string contentType(rest.substr(0, end));
    for (char& c : contentType)
        if (c == '\r' || c == '\n')
            c = ' ';
    constexpr const char* kWhiteSpace = " \t\v\f";
    contentType.erase(0, std::min(contentType.find_first_not_of(kWhiteSpace), contentType.size()));
    contentType.erase(contentType.find_last_not_of(kWhiteSpace) + 1);
    const std::string_view body = end < rest.size() ? rest.substr(end + 1) : std::string_view();

    constexpr const char* kCodings[] = {nullptr, "gzip", "deflate", "compress"};
    constexpr int kStatuses[] = {200, 404, 500, 203};
    const char* coding = kCodings[form & 3];
    const bool chunked = (form & 4) != 0;
    vell::testing::HttpResponse response{kStatuses[(form >> 4) & 3],
                                         {},
                                         chunked ? Chunked(body) : std::string(body),
                                         !chunked && (form & 8) == 0};
    if (!contentType.empty())
        response.headers.emplace_back("Content-Type", contentType);
    if (coding != nullptr)
        response.headers.emplace_back("Content-Encoding", coding);
    if (chunked)
        response.headers.emplace_back("Transfer-Encoding", "chunked");
    server->SetRoute("/body", response);

    const int32_t charset = TextEncodingOfContentType(contentType.c_str());
    MediaSource source;
    if (source.SetURL(server->Url("/body")) != 0)
        std::abort();
    ByteBuffer bytes;
    int32_t encoding = -1;
    const size_t answered = server->Answered();
    const Status read = ReadMediaSource(bytes, source, encoding);
    // The server is done with the connection before the input ends (so that its memory is given back
    // within the input: the fuzzer takes memory that outlives an input for a leak).
    for (int wait = 0; wait < 2000 && server->Answered() == answered; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->ClearRequests();
    if (read != 0)
        return 0;
    // Without a content coding the bytes are the body's, a leading UTF-8 mark taken for the encoding.
    const bool marked = body.substr(0, 3) == "\xEF\xBB\xBF";
    const std::string_view received(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    if (coding == nullptr &&
        (received != body.substr(marked ? 3 : 0) || encoding != (marked ? kEncodingUTF8 : charset)))
        std::abort();
    host::Data result;
    (void)SetTextResultFromFileBytes(bytes.Data(), static_cast<size_t>(bytes.Size()), result.get(), encoding);
    return 0;
}
