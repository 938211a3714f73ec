/*
 * Tests the three diagnostic handlers against containers built in memory from pairs of a
 * four-character type and its bytes. The fixture's Call puts the container and, when given, a type
 * text in the parameters, checks that the handler answers status 0 and returns the result value,
 * so every outcome, errors included, is read back as text or binary data. A text value given the
 * binary native type is used as a non-empty value with no streams.
 */
#include "files/containers/container_diagnostics.h"

#include "hostapi/host.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vell::files {
namespace {

using Streams = std::vector<std::pair<std::string, std::string>>;

class ContainerDiagnosticsTest : public testing::HandlerTest {
protected:
    static host::Data Container(const Streams& streams) {
        host::BinaryData binary;
        for (const auto& [type, bytes] : streams)
            binary.Add(host::QuadChar(type[0], type[1], type[2], type[3]),
                       static_cast<uint32_t>(bytes.size()), bytes.data());
        host::Data data;
        data.SetBinaryData(binary);
        return data;
    }

    static host::Data Text(const std::string& text, int32_t nativeType = kNativeText) {
        host::Data data;
        // nativeType lets a text be stored marked as binary, giving a value with no streams.
        data.SetAsText(text, host::Locale(kLocaleCurrent), nativeType);
        return data;
    }

    // Runs a handler on the container and, when given, a type text; answers the result.
    template <typename Handler>
    host::Data Call(Handler handler, const host::Data& container, const char* type = nullptr) {
        host::DataVect parms;
        parms.PushBack(container);
        if (type != nullptr)
            parms.PushBack(Text(type));
        host::Data result;
        // The handlers report errors through the result text, so status is 0 even when they fail.
        EXPECT_EQ(handler(0, nullptr, parms.get(), result.get()), 0);
        return result;
    }
};

TEST_F(ContainerDiagnosticsTest, ListsTheStreamsWithTheFileName) {
    host::Data data = Container({{"FILE", "abc"}, {"FNAM", "a.bin"}, {"SIZE", "1234"}});
    // The FNAM entry is followed by its file-name text, so it adds two fields to the listing.
    EXPECT_EQ(Call(ListContainerStreams, data).GetAsText().ToUTF8(), "FILE|FNAM|a.bin|SIZE");
    EXPECT_EQ(Call(ListContainerStreams, Text("size:0,0", kNativeBinary)).GetAsText().ToUTF8(), "utxt");
    EXPECT_EQ(Call(ListContainerStreams, Container({})).GetAsText().ToUTF8(), "");
}

TEST_F(ContainerDiagnosticsTest, ALongListingEndsBeforeItsLimit) {
    host::Data data = Container({{"FNAM", std::string(300, 'n')}, {"FILE", "f"}, {"JPEG", "j"}});
    const std::string listing = Call(ListContainerStreams, data).GetAsText().ToUTF8();
    // The 300-byte name is cut to 200 bytes, and the whole listing of 5 + 200 + 10 = 215 bytes
    // stays under 594.
    EXPECT_EQ(listing, "FNAM|" + std::string(200, 'n') + "|FILE|JPEG");

    Streams many;
    // The 200 distinct types S100 to S299 make entries of four bytes plus a separator, 999 bytes
    // in all, so the listing has to stop early.
    for (int i = 0; i < 200; ++i)
        many.push_back({"S" + std::to_string(100 + i), "x"});
    const std::string cut = Call(ListContainerStreams, Container(many)).GetAsText().ToUTF8();
    EXPECT_LE(cut.size(), 594u);
    // Whole entries give a length of 5k - 1; the limit lets 119 entries in, exactly 594 bytes.
    EXPECT_EQ(cut.size() % 5, 4u) << "whole entries only";
}

TEST_F(ContainerDiagnosticsTest, RemovesAStreamType) {
    host::Data data = Container({{"FILE", "abc"}, {"FNAM", "a.bin"}});
    host::Data without = Call(RemoveContainerStream, data, "FNAM");
    host::ConstBinaryDataRef binary = without.GetBinaryData();
    ASSERT_EQ(binary.GetCount(), 1);
    // Only the FILE stream is left once FNAM is removed; 0x46494C45 is its four ASCII bytes read
    // big-endian.
    EXPECT_EQ(binary.GetTypeCode(0), 0x46494C45u); // "FILE"

    // An error result reads as "$", the code, ":" and the message.
    EXPECT_EQ(Call(RemoveContainerStream, data, "JPEG").GetAsText().ToUTF8(),
              "$20400:The specified media type is not in the container");
}

TEST_F(ContainerDiagnosticsTest, DumpsTheStartOfAStream) {
    host::Data data = Container({{"FILE", std::string(700, 'd')}, {"FNAM", "name.txt"}});
    // The 700-byte stream is cut to its first 600 bytes, while the file name comes back whole.
    EXPECT_EQ(Call(DumpContainerStream, data, "FILE").GetAsText().ToUTF8(), std::string(600, 'd'));
    EXPECT_EQ(Call(DumpContainerStream, data, "FNAM").GetAsText().ToUTF8(), "name.txt");
    EXPECT_EQ(Call(DumpContainerStream, data, "JPEG").GetAsText().ToUTF8(),
              "$$$That stream type is not in the container");
    // An empty container is answered before FILE is looked up.
    EXPECT_EQ(Call(DumpContainerStream, Container({}), "FILE").GetAsText().ToUTF8(), "$$$Empty container");
    // A value with no streams is answered as its own text.
    EXPECT_EQ(Call(DumpContainerStream, Text("size:0,0\rfile:a", kNativeBinary), "FILE").GetAsText().ToUTF8(),
              "size:0,0\rfile:a");
}

} // namespace
} // namespace vell::files
