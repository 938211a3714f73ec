// Test support of the image library: temporary folders, running the independent tools (ImageMagick at
// /usr/bin/convert, identify, GraphicsMagick, netpbm, OpenJPEG) without a shell, reading their pixels,
// and comparing images.
#pragma once

#include "base/byte_order.h"
#include "media/images/image.h"
#include "media/images/image_formats.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vell::images::testing {

inline constexpr const char* kConvert = "/usr/bin/convert";
inline constexpr const char* kIdentify = "/usr/bin/identify";
inline constexpr const char* kCompare = "/usr/bin/compare";

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellimages-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct RunOutcome {
    int exitCode = -1;
    std::string output; // standard output
};

// Runs a program with arguments (no shell); its standard error goes to ours.
inline RunOutcome Run(const std::vector<std::string>& arguments) {
    RunOutcome outcome;
    char outPath[] = "/tmp/vellimages-run-XXXXXX";
    const int outFd = ::mkstemp(outPath);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    std::ifstream in(outPath, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), {});
    ::unlink(outPath);
    return outcome;
}

// Runs a tool and fails the test when it does not succeed.
inline std::string Tool(const std::vector<std::string>& arguments) {
    RunOutcome outcome = Run(arguments);
    EXPECT_EQ(outcome.exitCode, 0) << "failed: " << arguments.front() << " "
                                   << (arguments.size() > 1 ? arguments[1] : "");
    return outcome.output;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// identify's view of a file: `identify -format FORMAT`.
inline std::string Identify(const std::string& path, const std::string& format) {
    return Tool({kIdentify, "-format", format, path});
}

// The pixels ImageMagick reads from a file, as 8-bit RGBA; with `orient`, turned as the file's
// orientation says (-auto-orient).
inline Image ReferencePixels(const std::string& path, bool orient = false) {
    const std::string size = orient
                                 ? Tool({kConvert, path + "[0]", "-auto-orient", "-format", "%w %h", "info:"})
                                 : Identify(path + "[0]", "%w %h");
    uint32_t width = 0, height = 0;
    std::sscanf(size.c_str(), "%u %u", &width, &height);
    std::vector<std::string> read{kConvert, path + "[0]", "-depth", "8", "rgba:-"};
    if (orient)
        read.insert(read.begin() + 2, "-auto-orient");
    const std::string raw = Tool(read);
    Result<Image> image = Image::Create(width, height);
    EXPECT_TRUE(image.ok());
    if (!image.ok() || raw.size() != size_t{width} * height * 4) {
        ADD_FAILURE() << "no reference pixels for " << path;
        return Image();
    }
    std::memcpy(image->Pixels(), raw.data(), raw.size());
    return std::move(*image);
}

// The largest difference of one channel between two images of one size (alpha included).
inline int MaxDifference(const Image& a, const Image& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return 256;
    int most = 0;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i)
            most = std::max(most, std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i])));
    return most;
}

// Peak signal-to-noise ratio of the colour channels in dB; infinity for equal images, 0 for sizes that
// differ.
inline double Psnr(const Image& a, const Image& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return 0;
    double sum = 0;
    for (uint32_t y = 0; y < a.Height(); ++y)
        for (uint32_t x = 0; x < a.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(a.Row(y)[4 * x + c]) - double(b.Row(y)[4 * x + c]);
                sum += d * d;
            }
    if (sum == 0)
        return INFINITY;
    const double mse = sum / (double(a.Width()) * a.Height() * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// The codec of a file type.
inline const ImageCodec& CodecOf(std::string_view type) {
    return *FormatForType(FourCC::FromText(type).value())->codec;
}

// Every pixel of image `index` of the data, as the codec decodes it; an empty image (and a failure) when
// it cannot.
inline Image Decode(const ImageCodec& codec, ByteView data, uint32_t index = 0) {
    Result<std::unique_ptr<RowSource>> rows = codec.openRows(data, index);
    EXPECT_TRUE(rows.ok()) << rows.status().message();
    if (!rows.ok())
        return Image();
    Result<Image> image = ReadImage(**rows);
    EXPECT_TRUE(image.ok()) << image.status().message();
    return image.ok() ? std::move(*image) : Image();
}

inline Result<Bytes> Encode(const ImageCodec& codec, const Image& image, const EncodeOptions& options = {}) {
    auto rows = RowsOfBorrowed(image);
    return codec.encode(*rows, options);
}

// A colourful test picture: ImageMagick's plasma, seeded so that it is the same every time.
inline void MakePlasma(const std::string& path, const std::string& size,
                       const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{kConvert, "-seed", "7", "-size", size, "plasma:", "-depth", "8"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(path);
    Tool(args);
}

// How far a piece of work raises the memory of a process: the peak of its address space (VmPeak) and of
// its resident pages (VmHWM) above what the process had when the work began, in bytes.
struct MemoryGrowth {
    int64_t mapped = -1;
    int64_t resident = -1;
};

// Whether memory peaks say what the code takes: AddressSanitizer's shadow memory and quarantine of freed
// blocks add to them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryPeaksAreMeasurable = false;
#else
inline constexpr bool kMemoryPeaksAreMeasurable = true;
#endif

// Runs the work in a child process, so that its peaks are its own (a child starts with fresh peaks), and
// answers how far they rose; -1 for both when the child did not report.
inline MemoryGrowth MemoryGrowthOf(const std::function<void()>& work) {
    auto statusValues = [] {
        std::ifstream in("/proc/self/status");
        std::string line;
        std::array<int64_t, 4> kb{}; // VmPeak, VmSize, VmHWM, VmRSS
        const char* names[] = {"VmPeak:", "VmSize:", "VmHWM:", "VmRSS:"};
        while (std::getline(in, line))
            for (size_t i = 0; i < kb.size(); ++i)
                if (line.rfind(names[i], 0) == 0)
                    kb[i] = std::atoll(line.c_str() + std::strlen(names[i]));
        return kb;
    };
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const auto before = statusValues();
        work();
        const auto after = statusValues();
        const int64_t growth[2] = {(after[0] - before[1]) * 1024, (after[2] - before[3]) * 1024};
        const bool written = ::write(pipeFds[1], growth, sizeof growth) == sizeof growth;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    MemoryGrowth growth;
    int64_t values[2] = {-1, -1};
    if (pid > 0 && ::read(pipeFds[0], values, sizeof values) == sizeof values)
        growth = {values[0], values[1]};
    ::close(pipeFds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return growth;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes operator+(Bytes a, std::string_view b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Deflate(std::string_view text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

// A PNG chunk of that type and body, with its length and CRC.
inline Bytes PngChunk(const char* type, const Bytes& body) {
    Bytes chunk(8);
    StoreBigEndian<uint32_t>(chunk.data(), static_cast<uint32_t>(body.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    const auto crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    chunk.resize(chunk.size() + 4);
    StoreBigEndian<uint32_t>(chunk.data() + chunk.size() - 4, crc);
    return chunk;
}

// A tEXt chunk: the keyword, a NUL and the text.
inline Bytes PngText(std::string_view keyword, std::string_view text) {
    return PngChunk("tEXt", Bytes() + keyword + std::string_view("\0", 1) + text);
}

// An 8 x 8 PNG that ImageMagick wrote without text, with these chunks before its IEND.
inline Bytes PngWithChunks(const Bytes& chunks) {
    TempDir dir;
    Tool({kConvert, "-size", "8x8", "xc:blue", "+set", "date:create", "+set", "date:modify",
          dir / "plain.png"});
    Bytes png = ReadBytes(dir / "plain.png");
    EXPECT_GT(png.size(), 12u);
    if (png.size() > 12)
        png.insert(png.end() - 12, chunks.begin(), chunks.end());
    return png;
}

// A small well-formed ICC profile (version 2, a display's matrix and curves) of RGB or grey colours with
// that description; `red` sets the red primary's X, so that profiles differ.
inline Bytes MakeIccProfile(bool grey, std::string_view description, double red = 0.5151) {
    auto be32 = [](Bytes& b, uint32_t v) {
        b.resize(b.size() + 4);
        StoreBigEndian<uint32_t>(b.data() + b.size() - 4, v);
    };
    auto fixed = [&](Bytes& b, double v) { be32(b, uint32_t(int32_t(std::lround(v * 65536)))); };
    auto xyz = [&](double x, double y, double z) {
        Bytes b = Bytes() + std::string_view("XYZ \0\0\0\0", 8);
        fixed(b, x), fixed(b, y), fixed(b, z);
        return b;
    };
    Bytes desc = Bytes() + std::string_view("desc\0\0\0\0", 8);
    be32(desc, uint32_t(description.size() + 1));
    desc = desc + description;
    desc.resize(desc.size() + 1 + 4 + 4 + 2 + 1 + 67, 0);
    const Bytes curve = Bytes() + std::string_view("curv\0\0\0\0\0\0\0\1\2\x33\0\0", 16);
    const Bytes copyright = Bytes() + std::string_view("text\0\0\0\0No copyright\0\0\0\0", 24);
    std::vector<std::pair<const char*, Bytes>> tags{
        {"desc", desc}, {"cprt", copyright}, {"wtpt", xyz(0.9642, 1.0, 0.8249)}};
    if (grey) {
        tags.push_back({"kTRC", curve});
    } else {
        tags.push_back({"rXYZ", xyz(red, 0.2412, -0.0011)});
        tags.push_back({"gXYZ", xyz(0.2920, 0.6922, 0.0419)});
        tags.push_back({"bXYZ", xyz(0.1571, 0.0666, 0.7841)});
        for (const char* trc : {"rTRC", "gTRC", "bTRC"})
            tags.push_back({trc, curve});
    }
    Bytes table;
    be32(table, uint32_t(tags.size()));
    Bytes data;
    size_t at = 128 + 4 + 12 * tags.size();
    for (const auto& [signature, body] : tags) {
        table = table + std::string_view(signature, 4);
        be32(table, uint32_t(at + data.size()));
        be32(table, uint32_t(body.size()));
        data = data + body;
        data.resize((data.size() + 3) / 4 * 4, 0);
    }
    Bytes header(128, 0);
    StoreBigEndian<uint32_t>(header.data(), uint32_t(128 + table.size() + data.size()));
    StoreBigEndian<uint32_t>(header.data() + 8, 0x02100000);
    std::memcpy(header.data() + 12, "mntr", 4);
    std::memcpy(header.data() + 16, grey ? "GRAY" : "RGB ", 4);
    std::memcpy(header.data() + 20, "XYZ ", 4);
    StoreBigEndian<uint16_t>(header.data() + 24, 2024);
    StoreBigEndian<uint16_t>(header.data() + 26, 1);
    StoreBigEndian<uint16_t>(header.data() + 28, 1);
    std::memcpy(header.data() + 36, "acsp", 4);
    StoreBigEndian<uint32_t>(header.data() + 68, 0x0000F6D6);
    StoreBigEndian<uint32_t>(header.data() + 72, 0x00010000);
    StoreBigEndian<uint32_t>(header.data() + 76, 0x0000D32D);
    return header + table + data;
}

// A JPEG with an EXIF section in front of its other sections whose first image directory holds only the
// orientation.
inline Bytes JpegWithOrientation(const Bytes& jpeg, uint16_t orientation) {
    Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    StoreLittleEndian<uint16_t>(tiff.data() + 18, orientation);
    const Bytes exif = Bytes() + std::string_view("Exif\0\0", 6) + tiff;
    Bytes segment{0xFF, 0xE1, 0, 0};
    StoreBigEndian<uint16_t>(segment.data() + 2, uint16_t(exif.size() + 2));
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    return out + segment + exif + Bytes(jpeg.begin() + 2, jpeg.end());
}

} // namespace vell::images::testing
