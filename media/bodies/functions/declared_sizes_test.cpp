// Small hostile files that declare far more than they hold (channels, samples per pixel, tiles, an
// inflated size, a file's size): each call answers as it should, within a generous time limit, and the
// memory that the host and the agent take stays bounded by the data, not by what the headers declare.
// The files are made here, the movie of tens of thousands of channels is the movie_file fuzz corpus's.
#include "media/images/image_importer.h"
#include "media/images/image_test_support.h"
#include "testing/file_test_support.h"
#include "testing/media_test_fixtures.h"
#include "testing/memory_growth.h"
#include "testing/plugin_test_support.h"
#include "testing/time_limit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace vell::bodies {
namespace {

using testing::Bytes;
using testing::operator+;

// What a call may add to the host and the agent together.
constexpr int64_t kMemoryBound = int64_t{256} << 20;
// Far above what any case takes: a hang fails the test instead of holding the run.
constexpr std::chrono::seconds kTimeLimit{60};
// The same for a call that draws an image of hundreds of megapixels twice (preview and picture) and
// converts it, on a machine that other builds may load.
constexpr std::chrono::seconds kLargeImageTimeLimit{600};

void PutLE16(Bytes& bytes, uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
}
void PutLE32(Bytes& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

// A grey TIFF of one deflated strip of zero rows, `samples` samples of one bit a pixel.
Bytes TiffWithSamples(uint32_t width, uint32_t height, uint16_t samples) {
    const uLong raw = uLong((uint64_t{width} * samples + 7) / 8 * height);
    const Bytes zeros(raw, 0);
    uLongf packedSize = compressBound(raw);
    Bytes strip(packedSize);
    EXPECT_EQ(compress2(strip.data(), &packedSize, zeros.data(), raw, 9), Z_OK);
    strip.resize(packedSize);
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const std::vector<Entry> entries = {
        {256, 4, width},   {257, 4, height}, {258, 3, 1},
        {259, 3, 8},       {262, 3, 1},      {273, 4, 0},
        {277, 3, samples}, {278, 4, height}, {279, 4, uint32_t(strip.size())}};
    const uint32_t stripOffset = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    Bytes tiff{'I', 'I', 42, 0};
    PutLE32(tiff, 8);
    PutLE16(tiff, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        PutLE16(tiff, e.tag);
        PutLE16(tiff, e.type);
        PutLE32(tiff, 1);
        if (e.type == 3) {
            PutLE16(tiff, uint16_t(e.value));
            PutLE16(tiff, 0);
        } else {
            PutLE32(tiff, e.tag == 273 ? stripOffset : e.value);
        }
    }
    PutLE32(tiff, 0);
    return tiff + strip;
}

// The agent this process started, when it runs.
int AgentPid() {
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (dirent* entry = readdir(proc.get())) {
        const std::string pid = entry->d_name;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(Toxwell32)") == std::string::npos)
            continue;
        int parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %*c %d", &parent) == 1 && parent == getpid())
            return std::stoi(pid);
    }
    return 0;
}

// A 1-bit grey PNG, black where dark(x, y), white elsewhere, rows deflated as they are made. ImageMagick's
// resource policy here stops at 128 megapixels, below the sizes these tests need.
template <class Dark>
Bytes OneBitPng(uint32_t width, uint32_t height, Dark dark) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes packed(size_t{1} << 20), row((width + 7) / 8 + 1);
    Bytes idat;
    auto drain = [&](int flush) {
        do {
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, flush);
            idat.insert(idat.end(), packed.data(), packed.data() + packed.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), uint8_t{0xFF});
        row[0] = 0; // filter: none
        for (uint32_t x = 0; x < width; ++x)
            if (dark(x, y))
                row[1 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    Bytes header;
    for (uint32_t v : {width, height})
        header = header + testing::BigEndian32(v);
    header = header + Bytes{1, 0, 0, 0, 0}; // 1 bit, grey, deflate, no filter choice, not interlaced
    return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + images::testing::PngChunk("IHDR", header) +
           images::testing::PngChunk("IDAT", idat) + images::testing::PngChunk("IEND", {});
}

class DeclaredSizes : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
    }

    std::string Data(const std::string& name) { return (sandbox_.Data() / name).string(); }
    std::string FMData(const std::string& name) { return sandbox_.FMRoot() + "/Volumes/Data/" + name; }
    std::string Container(const std::string& name) {
        return "File ( " + testing::CalcTextLiteral(Data(name)) + " )";
    }

    // The call's answer and its last error; the host's and the agent's growth in `grown`.
    std::string Answer(const std::string& calculation, int64_t& grown,
                       std::chrono::seconds timeLimit = kTimeLimit) {
        std::string answer;
        const int agent = AgentPid();
        int64_t agentBefore = -1;
        if (agent > 0 && std::ofstream("/proc/" + std::to_string(agent) + "/clear_refs") << "5" << std::flush)
            agentBefore = testing::StatusKiB(std::to_string(agent), "VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const int64_t host = testing::ResidentGrowthOf([&] {
            testing::TimeLimit limit(timeLimit, calculation);
            answer = Eval(calculation);
            answer += "|" + Eval("Vell_GetLastError");
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int64_t agentGrowth =
            agentBefore < 0 ? 0 : (testing::StatusKiB(std::to_string(agent), "VmHWM:") - agentBefore) * 1024;
        grown = host + agentGrowth;
        std::printf("%-70.70s %5.1f s, host %+5lld MB, agent %+5lld MB\n", calculation.c_str(), seconds,
                    static_cast<long long>(host >> 20), static_cast<long long>(agentGrowth >> 20));
        return answer;
    }

    testing::Sandbox sandbox_;
};

TEST_F(DeclaredSizes, CallsAnswerWithinBoundsOfTheDataTheFilesHold) {
    // The movie of the fuzz corpus: an 'mp4a' description of 64767 channels over no samples.
    std::ifstream movie(VELL_MOVIE_CORPUS "/declared_channels", std::ios::binary);
    images::testing::WriteBytes(Data("channels.mov"), Bytes(std::istreambuf_iterator<char>(movie), {}));
    // An IMA ADPCM sound of 65534 channels: a real one with its channel count changed.
    images::testing::Tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",
                           "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=8000", "-c:a",
                           "adpcm_ima_qt", "-f", "aiff", Data("ima4.aifc")});
    {
        std::fstream aifc(Data("ima4.aifc"), std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(aifc), {});
        aifc.seekp(std::streamoff(bytes.find("COMM") + 8));
        aifc.write("\xFF\xFE", 2);
    }
    images::testing::Tool({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", Data("tone.wav"),
                           "synth", "0.5", "sine", "440"});
    // A TIFF of 16839 pixels a row, 5604 samples a pixel, in 23 KB.
    images::testing::WriteBytes(Data("samples.tif"), TiffWithSamples(16839, 2, 5604));
    // A JPEG 2000 codestream of 8 x 23298 pixels in tiles of one pixel, in 188 bytes: a real one with
    // its size segment changed.
    images::testing::Tool({images::testing::kConvert, "-size", "8x6", "gradient:red-blue", "-depth", "8",
                           "J2K:" + Data("tiles.j2k")});
    {
        std::fstream j2k(Data("tiles.j2k"), std::ios::in | std::ios::out | std::ios::binary);
        j2k.seekp(8);
        const char sizes[] = {0, 0, 0, 8, 0, 0, 0x5B, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1};
        j2k.write(sizes, sizeof sizes);
    }
    // An MP3 whose compressed title frame inflates to 256 MiB of zeros (in 260 KB), an artist after it.
    constexpr uint32_t kInflated = 256u << 20;
    images::testing::WriteBytes(
        Data("bomb.mp3"),
        testing::Id3Tag(
            3, {testing::Id3Frame(
                    3, "TIT2", testing::BigEndian32(kInflated) + testing::DeflatedZeros(kInflated), 0x0080),
                testing::Id3Frame(3, "TPE1", testing::Latin1Text("Artist"))}) +
            testing::Mp3Audio());
    // A file of 2 GiB and 4 KiB (sparse), larger than a container's stream may be.
    {
        const int fd = ::open(Data("large.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, (off_t{2} << 30) + 4096), 0);
        ::close(fd);
    }

    struct Case {
        std::string calculation;
        std::string answer; // the result, "|", the last error
    };
    const std::string sound = "Could not get parameter #1 as sound.";
    const std::vector<Case> cases = {
        {"Vell_ExtractSound ( " + Container("channels.mov") + " ; \"0:0:0\" ; \"0:0:1\" )",
         "|$-2010:Vell_ExtractSound: " + sound + " The movie file is damaged: sound description."},
        {"Vell_ExtractSound ( " + Container("ima4.aifc") + " ; \"0:0:0\" ; \"0:0:1\" )",
         "|$-206:Vell_ExtractSound: " + sound},
        {"Vell_ConvertImage ( " + Container("samples.tif") + " ; \"PNGf\" )",
         "$-2053:Conversion failed TIFF: the pixels hold more samples than are read|$0:"},
        {"Vell_GetImageInfo ( " + Container("samples.tif") + " )",
         "$-2053:GIGetImageDescription failure|$0:"},
        {"Vell_ConvertImage ( " + Container("tiles.j2k") + " ; \"PNGf\" )",
         "$-2001:Conversion failed JPEG 2000: the codestream is too short for its tiles|$0:"},
        {"Vell_GetMetadata ( " + Container("bomb.mp3") + " )", "Artist: Artist\r|$0:"},
        {"Vell_InsertFile ( " + testing::CalcTextLiteral(sandbox_.FMRoot() + "/Volumes/Data/large.bin") +
             " ; 0 ; 0 )",
         "$506:Could not store the file in the container|$0:"},
    };
    for (const Case& c : cases) {
        int64_t grown = 0;
        EXPECT_EQ(Answer(c.calculation, grown), c.answer);
        if (testing::kResidentPeaksAreMeasurable) {
            EXPECT_LT(grown, kMemoryBound) << c.calculation;
        }
    }
    // The next call is served.
    int64_t grown = 0;
    const std::string info = Answer("Vell_GetSoundInfo ( " + Container("tone.wav") + " )", grown);
    EXPECT_EQ(info.substr(0, 13), "Format: WAVE\r") << info;
    EXPECT_EQ(info.substr(info.size() - 4), "|$0:") << info;
}

// Images of 16000 x 16000 pixels (1 GiB decoded) and 16000 x 9000 in a few KB: the transforms that copy rows
// as they come and the effects go a band of rows at a time, within the bound, and draw the right pixels; a
// transform that needs the whole image answers that the image is too large, before taking its memory.
TEST_F(DeclaredSizes, LargeCheapImagesGoThroughInBands) {
    // What this shows is the memory a call takes, which the sanitizers' quarantine hides, and their builds
    // take many minutes over these images; Effects.BandsOfRowsMatchTheWholeImage checks the bands' pixels.
    if (!testing::kResidentPeaksAreMeasurable)
        GTEST_SKIP() << "resident memory is not measurable under AddressSanitizer";
    constexpr uint32_t kSide = 16000;
    // Black: the left half of the top quarter; the second image: the right half of the bottom half.
    images::testing::WriteBytes(Data("quarter.png"), OneBitPng(kSide, kSide, [](uint32_t x, uint32_t y) {
                                    return x < 8000 && y < 4000;
                                }));
    images::testing::WriteBytes(Data("half.png"), OneBitPng(kSide, kSide, [](uint32_t x, uint32_t y) {
                                    return x >= 8000 && y >= 8000;
                                }));
    // ImageMagick only reads the headers of images this large; vips reads the pixels.
    ASSERT_EQ(images::testing::Tool({"/usr/bin/identify", "-ping", "-format",
                                     "%w %h %[png:IHDR.bit-depth-orig]", Data("quarter.png")}),
              "16000 16000 1");
    ASSERT_NEAR(std::stod(images::testing::Tool({"/usr/bin/vips", "avg", Data("quarter.png")})),
                255 * 7.0 / 8, 0.01);
    struct Case {
        std::string name;
        std::vector<std::string> transforms;
        std::string image;  // the calculation of the image
        std::string answer; // the last error
        double mean;        // of the result's pixels, 0 to 255 (vips avg)
        std::function<bool(uint32_t, uint32_t)> dark;
    };
    // A shorter one for the blur, the slowest: still more than a transform or an effect may hold.
    images::testing::WriteBytes(Data("short.png"), OneBitPng(kSide, 9000, [](uint32_t x, uint32_t y) {
                                    return x < 8000 && y < 4000;
                                }));
    const std::string quarter = Container("quarter.png"), half = Container("half.png"),
                      shorter = Container("short.png");
    const std::vector<Case> cases = {
        {"unchanged",
         {},
         "Vell_TApply ( " + quarter + " )",
         "$0:",
         255 * 7.0 / 8,
         [](uint32_t x, uint32_t y) { return x < 8000 && y < 4000; }},
        {"mirrored",
         {"Vell_TScale ( -1 ; 1 )", "Vell_TCrop ( 0 ; 2000 ; 16000 ; 16000 )"},
         "Vell_TApply ( " + quarter + " )",
         "$0:",
         255 * (1 - 1.0 / 14),
         [](uint32_t x, uint32_t y) { return x >= 8000 && y < 2000; }},
        {"blended",
         {},
         "Vell_EffectApply ( " + quarter + " ; \"version=1\rwhat=blnd\ramount=1\r\" ; " + half + " )",
         "$0:",
         255 * 3.0 / 4,
         [](uint32_t x, uint32_t y) { return x >= 8000 && y >= 8000; }},
        {"blurred",
         {},
         "Vell_EffectApply ( " + shorter + " ; \"version=1\rwhat=blur\rsigma=0.3\r\" )",
         "$0:",
         255 * 7.0 / 9,
         [](uint32_t x, uint32_t y) { return x < 8000 && y < 4000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eval("Vell_TClear");
        for (const std::string& transform : c.transforms)
            Eval(transform);
        const std::string out = c.name + ".png";
        int64_t grown = 0;
        EXPECT_EQ(Answer("Vell_ExportField ( Vell_ConvertImage ( " + c.image + " ; \"PNGf\" ) ; " +
                             testing::CalcTextLiteral(FMData(c.name)) + " ; 0 )",
                         grown, kLargeImageTimeLimit),
                  "|" + c.answer);
        if (testing::kResidentPeaksAreMeasurable) {
            EXPECT_LT(grown, kMemoryBound);
        }
        ASSERT_EQ(images::testing::Tool({"/usr/bin/identify", "-ping", "-format", "%w", Data(out)}),
                  std::to_string(kSide));
        EXPECT_NEAR(std::stod(images::testing::Tool({"/usr/bin/vips", "avg", Data(out)})), c.mean, 0.05);
        // Every row as our reader streams it.
        Result<images::ImageImporter> png =
            images::ImageImporter::Open(images::testing::ReadBytes(Data(out)));
        ASSERT_TRUE(png.ok());
        Result<std::unique_ptr<images::RowSource>> rows = png->Rows();
        ASSERT_TRUE(rows.ok());
        const uint32_t height = (*rows)->Height();
        Bytes row(size_t{(*rows)->Width()} * 4);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < height; ++y) {
            ASSERT_TRUE((*rows)->ReadRow(row.data()).ok());
            for (uint32_t x = 0; x < (*rows)->Width(); x += 997) {
                // The blur's own greys lie within a few pixels of the edges.
                const bool nearEdge = (x + 4 >= 8000 && x < 8004) || (y + 4 >= 4000 && y < 4004);
                wrong += row[4 * size_t{x}] != (c.dark(x, y) ? 0 : 255) && !nearEdge ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
    // A quarter turn holds its whole result: refused before it is made.
    Eval("Vell_TClear");
    Eval("Vell_TRotate ( 90 )");
    int64_t grown = 0;
    EXPECT_EQ(Answer("Vell_TApply ( " + quarter + " )", grown), "$-108:The image is too large.|$0:");
    EXPECT_LT(grown, kMemoryBound);
    Eval("Vell_TClear");
}

} // namespace
} // namespace vell::bodies
