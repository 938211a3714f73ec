// The Windows download against the tree's HTTP test server (tools/windows/http_test_server.py), whose
// port the file named by VELL_TEST_HTTP_PORT_FILE holds.
#include "files/http/http_download.h"

#include "base/environment.h"
#include "base/error_codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace vell::files {
namespace {

// The explicit size keeps zero bytes in the body, and it also lets the unterminated "old" of
// `Prefill` be compared.
std::string Text(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

class WinHttpDownload : public ::testing::Test {
protected:
    // A failed assertion here stops the test before it runs; a missing or unreadable file leaves
    // `port_` at 0 and fails the second check.
    void SetUp() override {
        std::optional<std::string> portFile = GetEnv("VELL_TEST_HTTP_PORT_FILE");
        ASSERT_TRUE(portFile) << "VELL_TEST_HTTP_PORT_FILE names no file";
        std::ifstream(*portFile) >> port_;
        ASSERT_GT(port_, 0) << "no port in " << *portFile;
    }

    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Returns the bare code so tests can compare it with plain numbers and system error codes.
    int32_t Download(const std::string& path, const DownloadLimits& limits = {}) {
        return DownloadURL(buffer_, Url(path).c_str(), encoding_, limits).code();
    }

    // A buffer that a failed download must leave as it was.
    void Prefill() {
        // `Allocate` gives three bytes and `memcpy` writes no closing zero, so `Text` still reads
        // exactly "old".
        ASSERT_EQ(buffer_.Allocate(3), 0);
        std::memcpy(buffer_.Data(), "old", 3);
    }

    int port_ = 0;
    ByteBuffer buffer_;
    // -7 lets a test tell a written encoding from one the call left alone.
    int32_t encoding_ = -7;
};

// `/echo` answers with the request it received, so the buffer holds the request line and headers
// sent.
TEST_F(WinHttpDownload, TheBodyAndTheOneHeaderFieldItSends) {
    ASSERT_EQ(Download("/echo?a=1&b=two"), 0);
    const std::string request = Text(buffer_);
    EXPECT_THAT(request, ::testing::StartsWith("GET /echo?a=1&b=two HTTP/1.1\r\n")) << "the query travels";
    EXPECT_THAT(request, ::testing::HasSubstr("\r\nAccept-Charset: utf-8, iso-8859-1;q=0.5"));
    EXPECT_EQ(encoding_, 0) << "no character set named";
}

TEST_F(WinHttpDownload, TheCharacterSetOfTheContentType) {
    struct Case {
        const char* charset;
        int32_t encoding;
    };
    for (const Case& c : {Case{"ISO-8859-1", 5}, Case{"iso-8859-1", 5}, Case{"utf-8", 1},
                          Case{"\"UTF-8\"", 1}, Case{"WINDOWS-1251", 16}, Case{"unknown", 1}}) {
        // Resetting before each case keeps an earlier case's value from passing for this one.
        encoding_ = -7;
        ASSERT_EQ(Download(std::string("/text/") + c.charset), 0) << c.charset;
        EXPECT_EQ(Text(buffer_), "caf\xE9");
        EXPECT_EQ(encoding_, c.encoding) << c.charset;
    }
    // Here 0 is expected, the same value the first test reads as "no character set named".
    ASSERT_EQ(Download("/text/-"), 0);
    EXPECT_EQ(encoding_, 0);
}

// With no Content-Length, the read loop runs until no more data is available; 200000 bytes needs
// many blocks.
TEST_F(WinHttpDownload, WithoutALengthTheEndOfTheConnectionEndsTheBody) {
    ASSERT_EQ(Download("/unsized"), 0);
    EXPECT_EQ(Text(buffer_), "no length given");
    ASSERT_EQ(Download("/large/200000"), 0);
    EXPECT_EQ(buffer_.Size(), 200000u);
}

TEST_F(WinHttpDownload, ABodyShorterThanItsLengthIsAFailure) {
    Prefill();
    // `DownloadURL` assigns `buffer_` only after the whole body came, so a short body leaves "old"
    // in place.
    EXPECT_EQ(Download("/short"), err::kURLConnectionLost);
    EXPECT_EQ(Text(buffer_), "old");
}

TEST_F(WinHttpDownload, AnErrorStatusHandsItsBodyOver) {
    ASSERT_EQ(Download("/no/such/page"), 0);
    EXPECT_EQ(Text(buffer_), "No such page");
}

TEST_F(WinHttpDownload, RedirectsAreFollowed) {
    ASSERT_EQ(Download("/moved"), 0);
    EXPECT_EQ(Text(buffer_), "caf\xE9");
}

TEST_F(WinHttpDownload, TheSizeIsCapped) {
    Prefill();
    DownloadLimits limits;
    limits.maxBytes = 1000;
    // 1001 is refused from the announced Content-Length, before any block is read.
    EXPECT_EQ(Download("/large/1001", limits), err::kURLTooLarge) << "announced too large";
    // "no length given" is 15 bytes, more than the cap of 5, so the refusal comes while the body
    // is being read.
    EXPECT_EQ(Download("/unsized",
                       [] {
                           DownloadLimits small;
                           small.maxBytes = 5;
                           return small;
                       }()),
              err::kURLTooLarge)
        << "found too large while reading";
    EXPECT_EQ(Text(buffer_), "old");
    // A body exactly at the cap, 1000 of 1000, is accepted.
    EXPECT_EQ(Download("/large/1000", limits), 0);
}

TEST_F(WinHttpDownload, AStalledServerIsGivenUpInTime) {
    Prefill();
    DownloadLimits limits;
    limits.lowSpeedSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    // Wine answers the socket's own time-out.
    EXPECT_THAT(Download("/stall", limits), ::testing::AnyOf(static_cast<int32_t>(ERROR_WINHTTP_TIMEOUT),
                                                             static_cast<int32_t>(WSAETIMEDOUT)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Text(buffer_), "old");
}

// A server that sends a byte now and then keeps the transfer alive: the low-speed limit ends it, and so
// does the time limit.
TEST_F(WinHttpDownload, ATrickleIsGivenUpInTime) {
    Prefill();
    DownloadLimits slow;
    slow.lowSpeedSeconds = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download("/trickle", slow), err::kURLTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // With a low-speed minimum of one byte a second, the test expects the two-second total limit
    // to end the trickle.
    DownloadLimits brief;
    brief.lowSpeedBytes = 1;
    brief.totalTimeoutSeconds = 2;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download("/trickle", brief), err::kURLTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(Text(buffer_), "old");
}

TEST_F(WinHttpDownload, AddressesAreUtf8AndOnlyHttpOrHttps) {
    // The UTF-8 bytes of é go out percent-encoded in the request line.
    ASSERT_EQ(Download("/echo/caf\xC3\xA9"), 0);
    EXPECT_THAT(Text(buffer_), ::testing::StartsWith("GET /echo/caf%C3%A9 HTTP/1.1\r\n"));
    // "\xFF" is no valid UTF-8, so the conversion to wide text fails before any request is made.
    EXPECT_EQ(DownloadURL(buffer_, "http://127.0.0.1/\xFF", encoding_), err::kURLBadURL);
    EXPECT_EQ(DownloadURL(buffer_, "", encoding_), err::kURLBadURL);
    EXPECT_EQ(DownloadURL(buffer_, nullptr, encoding_), err::kURLBadURL);
    // Only a failure is required here, not a particular code.
    EXPECT_NE(DownloadURL(buffer_, Url("/echo", "ftp").c_str(), encoding_), 0);
}

TEST_F(WinHttpDownload, HttpsInCapitalsIsFetchedSecurely) {
    // The test server speaks no TLS: the handshake fails, and the server has seen it begin.
    EXPECT_NE(DownloadURL(buffer_, Url("/echo", "HTTPS").c_str(), encoding_), 0);
    // The plain request that follows lets the server report, through `/echo`, that it saw the TLS
    // attempt.
    ASSERT_EQ(Download("/echo"), 0);
    EXPECT_THAT(Text(buffer_), ::testing::EndsWith("tls-seen"));
}

TEST_F(WinHttpDownload, ARefusedConnectionIsTheSystemsError) {
    // Unlike the loopback tests, WinHTTP's own error code is passed through unchanged, and no
    // `err::` value is used.
    EXPECT_EQ(DownloadURL(buffer_, "http://127.0.0.1:1/x", encoding_),
              static_cast<int32_t>(ERROR_WINHTTP_CANNOT_CONNECT));
}

} // namespace
} // namespace vell::files
