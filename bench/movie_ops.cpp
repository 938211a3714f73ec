// Runs one movie operation of the library on a file, for the movie benchmark (movie_bench.py):
//   movie_ops waveform IN WIDTH HEIGHT | info IN | copy ITEM FOLDER
// The waveform's drawn picture is measured (its pixels count as a checksum on the standard output); the
// report is printed; the copy puts the item (a file or a folder with everything in it) into the folder.
// The operation's own time goes to the standard error stream.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_ops.h"
#include "media/movies/file_system_copy.h"
#include "media/movies/movie_info.h"
#include "media/movies/waveform.h"

namespace {

using namespace vell;

media::Movie Open(const char* path) {
    return bench::OpenMovieOrExit(path);
}

int Failed(const Status& status) {
    std::fprintf(stderr, "failed: %d %s\n", status.code(), status.message().c_str());
    return 1;
}

int Waveform(const char* path, int32_t width, int32_t height) {
    movies::WaveformRequest request;
    request.width = width;
    request.height = height;
    if (Status drawn = movies::DrawWaveform(Open(path), 0, 0, request); !drawn)
        return Failed(drawn);
    movies::IPixelBuffer& pixels = *request.pixelBuffer;
    uint64_t foreground = 0;
    for (uint32_t y = 0; y < pixels.Height(); ++y) {
        const uint8_t* row = pixels.BaseAddress() + size_t(y) * pixels.RowBytes();
        for (uint32_t x = 0; x < pixels.Width(); ++x)
            foreground += row[4 * x + 1] == movies::kDefaultWaveformForeground[1];
    }
    std::printf("%llu foreground pixels\n", static_cast<unsigned long long>(foreground));
    return 0;
}

int Info(const char* path) {
    Result<std::string> report = movies::MovieInfoReport(Open(path));
    if (!report)
        return Failed(report.status());
    std::fwrite(report->data(), 1, report->size(), stdout);
    return 0;
}

int Copy(const char* item, const char* folder) {
    Result<std::string> copy =
        movies::CopyFileSystemItem({item, folder, 0, std::nullopt, movies::DuplicateAction::kFail});
    if (!copy)
        return Failed(copy.status());
    std::printf("%s\n", copy->c_str());
    return 0;
}

int Run(int argc, char** argv) {
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "waveform" && argc == 5)
        return Waveform(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (op == "info" && argc == 3)
        return Info(argv[2]);
    if (op == "copy" && argc == 4)
        return Copy(argv[2], argv[3]);
    std::fprintf(stderr, "usage: see the head of movie_ops.cpp\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    return vell::bench::TimedOperation([&] { return Run(argc, argv); });
}
