/*
 * Tests the HTTP download against a loopback server whose routes are built in the fixture,
 * checking the body, the text encoding and the request the server recorded. Each test gets a fresh
 * server and an empty `buffer_`, so `Requests()` counts only that test's requests. Gzip bodies are
 * made in memory, either from fixed bytes or with zlib, and the memory test reads
 * `/proc/self/status`, so that test runs only on Linux. The last tests check, without a server,
 * how the time-limit setting and a Content-Type are parsed.
 */
#include "files/http/http_download.h"

#include "testing/loopback_http_server.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vell::files {
namespace {

// gzip of "Decoded from gzip."
const std::string kGzipText{"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x73\x49\x4d\xce\x4f\x49\x4d\x51\x48\x2b"
                            "\xca\xcf\x55\x48\xaf\xca\x2c\xd0\x03\x00\x2e\xb7\xfa\x01\x12\x00\x00\x00",
                            38};

// gzip of 100000 times "a": 133 bytes that decode to far more.
std::string GzipBomb() {
    // The three pieces give 27 + 96 + 10 = 133 bytes, the size the comment above names.
    std::string bytes{"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\xac\xeb"
                      "\x5f\xc2\x1a\x1e\x40\x01",
                      27};
    bytes.append(96, '\0');
    bytes.append("\xaf\x06\x87\xfa\xe2\x1b\xa0\x86\x01\x00", 10);
    return bytes;
}

// gzip of `size` zero bytes, compressed a megabyte at a time.
std::string GzipOfZeros(size_t size) {
    // A window size of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib
    // wrapper, which a gzip Content-Encoding needs; on a failed init the body is empty.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The same megabyte of zeros is fed again and again, so a body of hundreds of megabytes never
    // exists uncompressed here.
    std::vector<uint8_t> zeros(size_t{1} << 20);
    std::string out;
    uint8_t chunk[1 << 16];
    size_t left = size;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // `left` drops before `deflate` runs, so the last slice is the one sent with `Z_FINISH`;
        // for 192 MiB that is the 192nd slice, and a size of 0 finishes at once with only the
        // header and trailer.
        const size_t n = std::min(left, zeros.size());
        stream.next_in = zeros.data();
        stream.avail_in = static_cast<uInt>(n);
        left -= n;
        // A chunk filled to the brim may mean deflate has more output waiting, so the call repeats
        // until some room is left.
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            result = deflate(&stream, left > 0 ? Z_NO_FLUSH : Z_FINISH);
            out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it is not there.
uint64_t ProcessMemory(const std::string& field) {
    // `rfind(..., 0) == 0` is a prefix test; `stoull` skips the blanks after the colon and stops
    // at " kB", so "VmRSS:   2048 kB" gives 2048 * 1024 bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// The explicit size keeps embedded zero bytes that a C-string copy would cut off.
std::string Text(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

class HttpDownloadTest : public ::testing::Test {
protected:
    // `unsetenv` changes the whole process, so it runs before every test of the fixture.
    void SetUp() override {
        // Every request of these tests goes to 127.0.0.1 directly, never through a proxy.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }

    // The explicit length keeps the embedded zeros that a plain C-string construction would cut at
    // the first zero.
    const std::string binaryBody_ = std::string("bytes\0with\0zeros\xff", 18);
    // `/large` and `/large-unsized` differ only in the fourth field, and the cap test expects both
    // to be refused. `/nowhere`, used below, has no route at all.
    testing::LoopbackHttpServer server_{{
        {"/file.bin", {200, {{"Content-Type", "application/octet-stream"}}, binaryBody_}},
        {"/latin1", {200, {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "caf\xe9"}},
        {"/moved", {302, {{"Location", "/file.bin"}}, "moved"}},
        {"/to-ftp", {302, {{"Location", "ftp://127.0.0.1/file.bin"}}, "moved"}},
        {"/loop", {302, {{"Location", "/loop"}}, ""}},
        {"/gzip", {200, {{"Content-Encoding", "gzip"}}, kGzipText}},
        {"/bomb", {200, {{"Content-Encoding", "gzip"}}, GzipBomb()}},
        {"/large", {200, {}, std::string(5000, 'x')}},
        {"/large-unsized", {200, {}, std::string(5000, 'x'), false}},
        {"/empty", {200, {}, ""}},
        {"/bom", {200, {{"Content-Type", "text/plain; charset=utf-8"}}, "\xEF\xBB\xBFtext"}},
        {"/gone", {404, {{"Content-Type", "text/html"}}, "<html>Not here</html>"}},
        {"/broken", {500, {}, "server error page"}},
        {"/stall", {200, {}, "", true, true}},
        // 10 bytes a second, for a minute: alive, but far too slow.
        {"/trickle", {200, {}, std::string(600, 't'), true, false, 100}},
    }};
    ByteBuffer buffer_;
    // -7 is a value no download result is expected to take, so a test can see whether the call
    // wrote the encoding.
    int32_t encoding_ = -7;
};

TEST_F(HttpDownloadTest, DownloadsTheBodyWithTheRequestedHeaders) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/file.bin").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), binaryBody_);
    // This reads the byte just past the body, which the download is required to leave readable and
    // set to zero.
    EXPECT_EQ(buffer_.Data()[buffer_.Size()], 0) << "the buffer ends in a zero byte";
    EXPECT_EQ(encoding_, 0) << "no character set named";

    ASSERT_EQ(server_.Requests().size(), 1u);
    const std::string request = server_.Requests()[0];
    // `rfind` with position 0 is a starts-with check on the request line.
    EXPECT_EQ(request.rfind("GET /file.bin HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nAccept-Charset: utf-8, iso-8859-1;q=0.5"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept-Encoding: gzip, deflate"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept: */*"), std::string::npos) << request;
}

TEST_F(HttpDownloadTest, TheAgentsFormDeliversAnOwnedBlock) {
    std::unique_ptr<ByteBuffer> handle;
    int32_t encoding = -7;
    ASSERT_EQ(DownloadURLToHandle(handle, server_.Url("/bom").c_str(), &encoding), 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(Text(*handle), "\xEF\xBB\xBFtext") << "the byte-order mark is kept";
    EXPECT_EQ(encoding, 1) << "UTF-8";

    // A null encoding pointer is accepted; the call then reports no encoding.
    ASSERT_EQ(DownloadURLToHandle(handle, server_.Url("/empty").c_str(), nullptr), 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->Size(), 0u);

    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::LoopbackHttpServer::RefusingPort()) + "/x";
    // The old block's address shows whether a failed call replaced the handle.
    ByteBuffer* before = handle.get();
    encoding = -7;
    EXPECT_EQ(DownloadURLToHandle(handle, refused.c_str(), &encoding), err::kURLCannotConnectToHost);
    EXPECT_EQ(handle.get(), before) << "untouched on failure";
    EXPECT_EQ(encoding, -7);
}

TEST_F(HttpDownloadTest, AnEmptyBodyIsAnEmptyBuffer) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/empty").c_str(), encoding_), 0);
    EXPECT_EQ(buffer_.Size(), 0u);
    ASSERT_NE(buffer_.Data(), nullptr) << "the zero behind the bytes is there to be read as a text";
    EXPECT_EQ(buffer_.Data()[0], 0);
}

TEST_F(HttpDownloadTest, TheCharacterSetOfTheResponseGivesTheTextEncoding) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/latin1").c_str(), encoding_), 0);
    EXPECT_EQ(encoding_, 5);
    EXPECT_EQ(Text(buffer_), "caf\xe9");
}

TEST_F(HttpDownloadTest, ARedirectIsFollowedToTheFinalBody) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/moved").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), binaryBody_);
    // One request for `/moved` and one for the `/file.bin` it points to.
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(HttpDownloadTest, ARedirectToAnotherSchemeIsRefused) {
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/to-ftp").c_str(), encoding_), err::kURLUnsupportedURL);
    // The single request is the one for `/to-ftp`; the `ftp:` target is never fetched.
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(HttpDownloadTest, EndlessRedirectsEnd) {
    // `/loop` redirects to itself, so only the redirect limit can end it.
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/loop").c_str(), encoding_), err::kURLTooManyRedirects);
}

TEST_F(HttpDownloadTest, AGzipBodyIsDecoded) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/gzip").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), "Decoded from gzip.");
}

// Web services answer errors with a body that callers read: the status is no failure.
TEST_F(HttpDownloadTest, AnHttpErrorStatusDeliversItsBody) {
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/gone").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), "<html>Not here</html>");
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/broken").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), "server error page");
    ASSERT_EQ(DownloadURL(buffer_, server_.Url("/nowhere").c_str(), encoding_), 0);
    EXPECT_EQ(Text(buffer_), "No such page");
}

TEST_F(HttpDownloadTest, ARefusedConnectionIsCannotConnect) {
    const std::string address =
        "http://127.0.0.1:" + std::to_string(testing::LoopbackHttpServer::RefusingPort()) + "/x";
    EXPECT_EQ(DownloadURL(buffer_, address.c_str(), encoding_), err::kURLCannotConnectToHost);
}

TEST_F(HttpDownloadTest, AddressesThatAreNoHttpAddressesAreRefused) {
    EXPECT_EQ(DownloadURL(buffer_, "ftp://127.0.0.1/file.bin", encoding_), err::kURLUnsupportedURL);
    EXPECT_EQ(DownloadURL(buffer_, "file:///etc/hostname", encoding_), err::kURLUnsupportedURL);
    EXPECT_EQ(DownloadURL(buffer_, nullptr, encoding_), err::kURLBadURL);
    // None of the three addresses reaches the loopback server.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpDownloadTest, BodiesAboveTheCapAreRefused) {
    DownloadLimits limits;
    limits.maxBytes = 1000;
    // The bomb is only 133 bytes on the wire, so its refusal shows that the cap counts decoded
    // bytes and not bytes transferred.
    for (const char* path : {"/large", "/large-unsized", "/bomb"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DownloadURL(buffer_, server_.Url(path).c_str(), encoding_, limits), err::kURLTooLarge);
        EXPECT_EQ(buffer_.Size(), 0u);
    }
    // A body of exactly `maxBytes` passes: 5000 bytes under a cap of 5000 is accepted.
    limits.maxBytes = 5000;
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/large-unsized").c_str(), encoding_, limits), 0);
    EXPECT_EQ(buffer_.Size(), 5000u);
}

TEST_F(HttpDownloadTest, AStalledServerIsGivenUp) {
    DownloadLimits limits;
    limits.lowSpeedSeconds = 1;
    limits.totalTimeoutSeconds = 30;
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/stall").c_str(), encoding_, limits), err::kURLTimedOut);
}

// A server that sends a byte now and then keeps the transfer alive: the low-speed limit ends it, and so
// does the time limit of the setting.
TEST_F(HttpDownloadTest, ATrickleIsGivenUp) {
    DownloadLimits limits;
    limits.lowSpeedSeconds = 1;
    auto started = std::chrono::steady_clock::now();
    // The trickle would take a minute (600 bytes at 10 a second), so finishing inside 20 seconds
    // holds only if a limit ended the transfer.
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/trickle").c_str(), encoding_, limits), err::kURLTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    // The setting is changed only for the scope of `limit`; the second call passes no limits and
    // is still expected to stop early.
    testing::ScopedEnv limit(kDownloadTimeLimitSetting, "2");
    EXPECT_EQ(ConfiguredDownloadLimits().totalTimeoutSeconds, 2);
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadURL(buffer_, server_.Url("/trickle").c_str(), encoding_), err::kURLTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A gzip body that decodes to a thousand times its transfer is held once: the process's peak memory
// grows by little more than the body (its blocks as they came and a joined copy of them held it twice).
TEST_F(HttpDownloadTest, ADecodedBodyIsHeldOnce) {
    // 192 << 20 is 192 MiB, that is 201326592 bytes.
    constexpr size_t kDecoded = size_t{192} << 20;
    // The compressed body is built before the peak is reset, so its own memory is not counted in
    // `grown`.
    testing::LoopbackHttpServer server(
        {{"/zeros", {200, {{"Content-Encoding", "gzip"}}, GzipOfZeros(kDecoded)}}});
    // Writing 5 to clear_refs sets the peak back to what the process holds now.
    if (!(std::ofstream("/proc/self/clear_refs") << "5").flush() || ProcessMemory("VmHWM") == 0)
        GTEST_SKIP() << "the peak of resident memory cannot be measured here";
    const uint64_t before = ProcessMemory("VmRSS");
    ASSERT_EQ(DownloadURL(buffer_, server.Url("/zeros").c_str(), encoding_), 0);
    ASSERT_EQ(buffer_.Size(), kDecoded);
    // The peak since the reset, less the resident size before the download, is the extra memory
    // the download needed.
    const uint64_t grown = ProcessMemory("VmHWM") - before;
    // The bound is 1.25 times the body, 240 MiB; holding the body twice would reach about 384 MiB.
    EXPECT_LT(grown, kDecoded + kDecoded / 4)
        << grown / 1024 / 1024 << " MiB for " << kDecoded / 1024 / 1024 << " MiB";
}

TEST(DownloadLimitsSetting, TakesWholeSecondsUpToADay) {
    // Empty, zero, negative, trailing text, exponent form, a leading blank and anything above
    // 86400 all fall back to the default.
    for (const char* text : {"", "0", "-5", "10x", "86401", "1e3", " 60"}) {
        testing::ScopedEnv limit(kDownloadTimeLimitSetting, text);
        EXPECT_EQ(ConfiguredDownloadLimits().totalTimeoutSeconds, kDefaultDownloadTimeLimitSeconds) << text;
    }
    // 86400 is the largest value taken, one second more than the rejected 86401.
    testing::ScopedEnv limit(kDownloadTimeLimitSetting, "86400");
    EXPECT_EQ(ConfiguredDownloadLimits().totalTimeoutSeconds, 86400);
}

struct ContentTypeCase {
    const char* contentType;
    int32_t encoding;
};

class ContentTypeEncoding : public ::testing::TestWithParam<ContentTypeCase> {};

TEST_P(ContentTypeEncoding, NamesTheCharacterSetsEncoding) {
    EXPECT_EQ(TextEncodingOfContentType(GetParam().contentType), GetParam().encoding);
}

// The cases cover a quoted charset, a parameter after the charset, and no Content-Type at all. An
// unknown charset gives 1, the same value as UTF-8, while a missing charset, an empty string or a
// null pointer gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeEncoding,
    ::testing::Values(ContentTypeCase{"text/html; charset=utf-8", 1},
                      ContentTypeCase{"text/plain; charset=ISO-8859-1", 5},
                      ContentTypeCase{"text/plain;charset=\"windows-1252\"", 3},
                      ContentTypeCase{"text/plain; charset=iso-8859-2; format=flowed", 20},
                      ContentTypeCase{"text/plain; charset=klingon", 1}, ContentTypeCase{"text/plain", 0},
                      ContentTypeCase{"", 0}, ContentTypeCase{nullptr, 0}));

} // namespace
} // namespace vell::files
