// Sound fixtures made at test time by sox and ffmpeg, and readings of results by ffprobe and sox, so
// that our readers and writers are checked against independent tools.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vell::testing {

// Runs a shell command line built by the test (fixed tool names, paths of the test's own folder) and
// answers its standard output; a failure fails the test.
inline std::string RunTool(const std::string& command) {
    std::string output;
    const bool redirected = command.find("2>") != std::string::npos;
    FILE* pipe = popen((redirected ? command : command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

// A folder of its own, removed with everything in it; TMPDIR points into it while it lives, so the
// temporary-items folder of the code under test is private to the test.
class MediaFolder {
public:
    MediaFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellsound.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~MediaFolder() {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    MediaFolder(const MediaFolder&) = delete;
    MediaFolder& operator=(const MediaFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// sox -n with a synthesis effect: "sine 440", and the format options before the file name.
inline std::string MakeSox(const MediaFolder& folder, const std::string& name, const std::string& format,
                           const std::string& synth, double seconds) {
    const std::string path = folder / name;
    RunTool("sox -n " + format + " '" + path + "' synth " + std::to_string(seconds) + " " + synth);
    return path;
}

// ffmpeg from a lavfi source ("sine=frequency=440:sample_rate=44100") with output options.
inline std::string MakeFfmpeg(const MediaFolder& folder, const std::string& name, const std::string& source,
                              double seconds, const std::string& options) {
    const std::string path = folder / name;
    RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + source + "' -t " + std::to_string(seconds) +
            " " + options + " '" + path + "'");
    return path;
}

// One stream field of the first audio stream as ffprobe reports it ("sample_rate", "channels",
// "codec_name", "duration_ts", "bits_per_sample"...).
inline std::string ProbeField(const std::string& path, const std::string& field) {
    std::string out = RunTool("ffprobe -v error -select_streams a:0 -show_entries stream=" + field +
                              " -of default=noprint_wrappers=1:nokey=1 '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A number of sox's "stat" report ("Maximum amplitude", "Rough   frequency", "Samples read", ...), of
// all channels or of the first alone (sox's frequency estimate is only meaningful for one channel).
inline double SoxStat(const std::string& path, const std::string& key, bool firstChannel = false) {
    const std::string out =
        RunTool("sox '" + path + "' -n " + (firstChannel ? "remix 1 " : "") + "stat 2>&1");
    const size_t at = out.find(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << key << " in " << out;
        return 0;
    }
    const size_t colon = out.find(':', at);
    return std::strtod(out.c_str() + colon + 1, nullptr);
}

// The file's samples as 16-bit little-endian interleaved frames, decoded by ffmpeg (rate and channels
// as given, or the file's own when 0).
inline std::vector<int16_t> DecodeWithFfmpeg(const std::string& path, int rate = 0, int channels = 0) {
    std::string command = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f s16le";
    if (rate)
        command += " -ar " + std::to_string(rate);
    if (channels)
        command += " -ac " + std::to_string(channels);
    const std::string bytes = RunTool(command + " -");
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The largest magnitude among the samples.
inline int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// The largest difference between samples at the same place of two runs of samples of one length.
inline int LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

// The lines of an information report; every line must end with CR.
inline std::vector<std::string> ReportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : report) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    EXPECT_TRUE(line.empty()) << "every line ends with CR";
    return lines;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace vell::testing
