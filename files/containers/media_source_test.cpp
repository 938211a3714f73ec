/*
 * Tests MediaSourceFromParameter and ReadMediaSource on each kind of source: a path to a file in a
 * sandbox, a container built in memory, and addresses served by a loopback HTTP server that the
 * test starts. The fixture's source, buffer and encoding are reused across calls within a test, so
 * the later steps also check that a new parameter replaces the previous source and that a new read
 * replaces the buffer's old bytes. The encoding starts at a sentinel, so a read that must leave it
 * alone can be told apart from one that sets it.
 */
#include "files/containers/media_source.h"

#include "files/containers/container_streams.h"
#include "hostapi/host.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"
#include "testing/loopback_http_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vell::files {
namespace {

// Copies the bytes into a string, embedded zero bytes included, so comparisons see every byte.
std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

class MediaSourceTest : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        // Removing the proxy variables keeps a proxy set in the environment from taking the
        // requests meant for 127.0.0.1.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }

    // A text value, the form a calculation would pass a path or an address in.
    static host::Data Text(const std::string& text) {
        host::Data data;
        data.SetAsText(text, host::Locale(kLocaleCurrent));
        return data;
    }

    testing::Sandbox sandbox_;
    MediaSource source_;
    ByteBuffer buffer_;
    // A value no read should produce, so a check for it shows that the read left the encoding
    // untouched.
    int32_t encoding_ = -7;
};

TEST_F(MediaSourceTest, APathNamesAFileSource) {
    testing::WriteFile(sandbox_.Root() / "a.bin", "abc");
    // The file is written under Root() and named to the plug-in in the host's path style through
    // FMRoot().
    ASSERT_EQ(MediaSourceFromParameter(Text(sandbox_.FMRoot() + "/a.bin").get(), kStreamFile, source_), 0);
    ASSERT_EQ(source_.GetKind(), MediaSource::kFile);
    EXPECT_EQ(source_.FileSpec()->name.str(), "a.bin");
    ASSERT_EQ(ReadMediaSource(buffer_, source_, encoding_), 0);
    EXPECT_EQ(Bytes(buffer_), "abc");
    EXPECT_EQ(encoding_, -7) << "a file names no encoding";

    // A zero-byte file is a valid source and reads as an empty buffer, replacing the "abc" left
    // from the first read.
    testing::WriteFile(sandbox_.Root() / "empty", "");
    ASSERT_EQ(MediaSourceFromParameter(Text(sandbox_.FMRoot() + "/empty").get(), kStreamFile, source_), 0);
    ASSERT_EQ(ReadMediaSource(buffer_, source_, encoding_), 0);
    EXPECT_EQ(buffer_.Size(), 0u);
}

// The resolver's not-found code survives, the message is replaced, and the cleared source stays of
// kind none.
TEST_F(MediaSourceTest, AMissingFileIsReported) {
    Status missing =
        MediaSourceFromParameter(Text(sandbox_.FMRoot() + "/none.bin").get(), kStreamFile, source_);
    EXPECT_EQ(missing.code(), err::kFileNotFound);
    EXPECT_EQ(missing.message(), "Could not find referenced file");
    EXPECT_EQ(source_.GetKind(), MediaSource::kNone);
}

TEST_F(MediaSourceTest, AContainersStreamIsTheSource) {
    host::BinaryData binary;
    binary.Add(host::QuadChar("FILE"), 3, "xyz");
    host::Data container;
    container.SetBinaryData(binary);
    ASSERT_EQ(MediaSourceFromParameter(container.get(), kStreamFile, source_), 0);
    ASSERT_EQ(source_.GetKind(), MediaSource::kContainerData);
    ASSERT_EQ(ReadMediaSource(buffer_, source_, encoding_), 0);
    EXPECT_EQ(Bytes(buffer_), "xyz");
    // ReadMediaSource copies container bytes, so the source still holds them after the read.
    EXPECT_EQ(Bytes(source_.ContainerData()), "xyz") << "the source keeps its bytes";

    // A missing stream type fails with the container code's own code and message, not the
    // not-found message.
    Status noJPEG = MediaSourceFromParameter(container.get(), kStreamJPEG, source_);
    EXPECT_EQ(noJPEG.code(), err::kNotInContainer);
    EXPECT_EQ(noJPEG.message(), "The specified media type is not in the container");
}

// The first body carries a UTF-8 mark under an ISO-8859-1 header, and the mark wins; the second
// has no mark, so its encoding comes from the header's character set.
TEST_F(MediaSourceTest, AWebAddressIsDownloadedWithoutItsByteOrderMark) {
    testing::LoopbackHttpServer server(
        {{"/bom.txt",
          {200,
           {{"Content-Type", "text/plain; charset=iso-8859-1"}},
           "\xEF\xBB\xBF"
           "abc"}},
         {"/latin1.txt", {200, {{"Content-Type", "text/plain; charset=iso-8859-1"}}, "abc"}}});
    ASSERT_EQ(MediaSourceFromParameter(Text(server.Url("/bom.txt")).get(), kStreamFile, source_), 0);
    ASSERT_EQ(source_.GetKind(), MediaSource::kURL);
    EXPECT_EQ(source_.URL(), server.Url("/bom.txt"));
    ASSERT_EQ(ReadMediaSource(buffer_, source_, encoding_), 0);
    EXPECT_EQ(Bytes(buffer_), "abc");
    EXPECT_EQ(encoding_, 1) << "the mark says UTF-8, whatever the header says";

    ASSERT_EQ(MediaSourceFromParameter(Text(server.Url("/latin1.txt")).get(), kStreamFile, source_), 0);
    ASSERT_EQ(ReadMediaSource(buffer_, source_, encoding_), 0);
    EXPECT_EQ(encoding_, 5);
}

// A fresh source and a cleared one are both of kind none and both read as -4. The address is only
// set, never fetched, and Clear empties it.
TEST_F(MediaSourceTest, ASourceOfNoKindCannotBeRead) {
    EXPECT_EQ(ReadMediaSource(buffer_, source_, encoding_), -4);
    ASSERT_EQ(source_.SetURL("http://127.0.0.1:1/x"), 0);
    source_.Clear();
    EXPECT_EQ(source_.GetKind(), MediaSource::kNone);
    EXPECT_EQ(source_.URL(), "");
    EXPECT_EQ(ReadMediaSource(buffer_, source_, encoding_), -4);
}

} // namespace
} // namespace vell::files
