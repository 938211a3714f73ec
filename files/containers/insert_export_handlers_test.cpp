// Vell_InsertFile and Vell_ExportField where the calculation scripts cannot reach: web addresses on a server
// on 127.0.0.1 that the test runs itself, a file size limit, a container made by hand. The plug-in is
// loaded into a host session; files are in a temporary folder.
#include "testing/file_size_limit.h"
#include "testing/file_test_support.h"
#include "testing/loopback_http_server.h"
#include "testing/memory_growth.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vell::files {
namespace {

using testing::FileSizeLimit;
using testing::ReadFile;
using testing::WriteFile;

std::string Quoted(const std::string& text) {
    return testing::CalcTextLiteral(text);
}

std::string StreamBytes(host::ConstBinaryDataRef binary, const char (&type)[5]) {
    const int32_t index = binary.GetIndex(host::QuadChar(type));
    if (index < 0)
        return "<no " + std::string(type) + " stream>";
    std::vector<uint8_t> bytes = binary.GetBytes(index);
    return std::string(bytes.begin(), bytes.end());
}

class InsertExportTest : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        std::filesystem::create_directory(folder_);
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
        ASSERT_EQ(session->Init(), 57);
        session->Context().settings.filePath = "file:" + HostPath("db.fmp12");
    }

    // The database's style of an absolute path to a name in the scratch folder.
    std::string HostPath(const std::string& name) const { return sandbox_.FMRoot() + "/work/" + name; }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // Evaluates a calculation and keeps its value in the variable.
    hostapi::DataValue Keep(const std::string& variable, const std::string& calculation) {
        hostapi::Evaluation e = session->Evaluate(calculation);
        EXPECT_TRUE(e.ok()) << calculation << ": " << e.message;
        session->Context().SetVariable(variable, e.value);
        return e.value;
    }

    std::string Insert(const std::string& source, int byReference, int asText) {
        return "Vell_InsertFile ( " + Quoted(source) + " ; " + std::to_string(byReference) + " ; " +
               std::to_string(asText) + " )";
    }
    std::string Export(const std::string& container, const std::string& target, int replace) {
        return Eval("Vell_ExportField ( " + container + " ; " + Quoted(target) + " ; " +
                    std::to_string(replace) + " )");
    }

    testing::Sandbox sandbox_;
    const std::filesystem::path folder_ = sandbox_.Root() / "work";
    const std::string bytes_ = std::string("file\0bytes\r\n\xff\xfe end", 19);
};

// Large files go into containers through mapped memory and out of them in pieces: several pieces'
// worth of bytes, and the header area written in front of a PICT picture.
TEST_F(InsertExportTest, LargeFilesRoundTripThroughContainers) {
    std::string big(3 * 1024 * 1024 + 123, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    WriteFile(Path("big.bin"), big);
    hostapi::DataValue c = Keep("c", Insert(HostPath("big.bin"), 0, 0));
    EXPECT_EQ(StreamBytes(host::ConstDataRef(c.get()).GetBinaryData(), "FILE") == big, true);
    EXPECT_EQ(Export("$c", HostPath("big copy.bin"), 0), "");
    EXPECT_EQ(ReadFile(Path("big copy.bin")) == big, true);

    host::BinaryData binary;
    binary.Add(host::QuadChar("PICT"), static_cast<uint32_t>(big.size()), big.data());
    hostapi::DataValue container = hostapi::NewDataValue();
    host::DataRef(container.get()).SetBinaryData(binary);
    session->Context().SetVariable("p", container);
    EXPECT_EQ(Export("$p", HostPath("picture"), 0), "");
    EXPECT_EQ(ReadFile(Path("picture.pct")) == std::string(512, '\0') + big, true);
}

// A large file goes into its container once: the host keeps the buffer the file was read into instead
// of a copy of it, so the insert's peak stays well below two files' worth.
TEST_F(InsertExportTest, AnInsertedFileIsHeldOnce) {
    if (!testing::kResidentPeaksAreMeasurable)
        GTEST_SKIP() << "resident peaks include the sanitizer's memory";
    const size_t size = size_t{64} << 20;
    WriteFile(Path("large.bin"), std::string(size, 'v'));
    const int64_t growth = testing::ResidentGrowthOf([&] {
        hostapi::DataValue c = Keep("c", Insert(HostPath("large.bin"), 0, 0));
        EXPECT_EQ(host::ConstDataRef(c.get()).GetBinaryData().GetSize(0), size);
    });
    ASSERT_GT(growth, 0);
    EXPECT_GT(double(growth), 0.9 * double(size));
    EXPECT_LT(double(growth), 1.4 * double(size));
}

TEST_F(InsertExportTest, AnHttpAddressIsDownloadedAndExportsToTheSameBytes) {
    testing::LoopbackHttpServer server({
        {"/doc.bin", {200, {{"Content-Type", "application/octet-stream"}}, bytes_}},
        {"/latin1.txt", {200, {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, "caf\xe9"}},
        {"/bom.txt",
         {200,
          {{"Content-Type", "text/plain"}},
          "\xEF\xBB\xBF"
          "abc"}},
    });
    hostapi::DataValue c = Keep("c", Insert(server.Url("/doc.bin"), 0, 0));
    host::ConstBinaryDataRef binary = host::ConstDataRef(c.get()).GetBinaryData();
    EXPECT_EQ(StreamBytes(binary, "FILE"), bytes_);
    EXPECT_EQ(binary.GetIndex(host::QuadChar("FNAM")), -1) << "an address is no file name";
    EXPECT_EQ(Export("$c", HostPath("downloaded.bin"), 0), "");
    EXPECT_EQ(ReadFile(Path("downloaded.bin")), bytes_);

    EXPECT_EQ(Eval(Insert(server.Url("/latin1.txt"), 0, 1)), "caf\xC3\xA9");
    EXPECT_EQ(Eval(Insert(server.Url("/bom.txt"), 0, 1)), "abc");
    EXPECT_EQ(Eval(Insert(server.Url("/doc.bin"), 1, 0)), "$0:Source must be a file to import by reference");
}

TEST_F(InsertExportTest, ANotFoundPageIsItsBodyARefusedPortAnError) {
    testing::LoopbackHttpServer server({});
    EXPECT_EQ(Eval(Insert(server.Url("/missing.bin"), 0, 1)), "No such page");
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::LoopbackHttpServer::RefusingPort()) + "/x";
    EXPECT_EQ(Eval(Insert(refused, 0, 0)), "$-1004:Error reading target data");
}

TEST_F(InsertExportTest, AFailingExportLeavesTheOldFileIntact) {
    const std::string large(64 * 1024, 'n');
    WriteFile(Path("large.bin"), large);
    Keep("c", Insert(HostPath("large.bin"), 0, 0));
    WriteFile(Path("target.bin"), "old");
    std::string answer;
    {
        FileSizeLimit limit(1024);
        answer = Export("$c", HostPath("target.bin"), 1);
    }
    EXPECT_NE(answer.find(":Could not write to file (disk space, permissions)"), std::string::npos) << answer;
    EXPECT_EQ(ReadFile(Path("target.bin")), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2) << "no temporary left";
}

TEST_F(InsertExportTest, AKVImageMustBeConvertedBeforeExport) {
    host::BinaryData binary;
    binary.Add(host::QuadChar("KVIM"), 8, "PNGfdata");
    hostapi::DataValue container = hostapi::NewDataValue();
    host::DataRef(container.get()).SetBinaryData(binary);
    session->Context().SetVariable("k", container);
    EXPECT_EQ(Export("$k", HostPath("image"), 0), "$20401:KV Image must be converted before export");
    EXPECT_FALSE(std::filesystem::exists(Path("image.png")));
}

} // namespace
} // namespace vell::files
