#include "media/framework/ffmpeg_library.h"

#include <string_view>

#include "base/loaded_libraries.h"

namespace vell::media {
namespace ffmpeg {
namespace {

#if !defined(_WIN32)
// The names the build gives the libraries are those of the major versions the headers describe (the
// structures' layouts hold within a major version). The Windows tree links them.
static_assert(std::string_view(loaded_libraries::kAvutil) ==
              "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kSwresample) ==
              "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kAvcodec) ==
              "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kAvformat) ==
              "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
#endif

// No message is printed, and no single block above 256 MiB is allocated: a few hundred bytes of a file
// that declare a huge tag or table are refused instead of being allocated for (the largest block a
// movie or sound needs, a frame of 8K video, is about half of it).
void Prepare(const Functions& functions) {
    constexpr size_t kMostInOneBlock = size_t{256} << 20;
    functions.av_log_set_level(AV_LOG_QUIET);
    functions.av_max_alloc(kMostInOneBlock);
}

} // namespace

// Each library after the ones it uses.
#define VELL_LOADED_FUNCTIONS "media/framework/ffmpeg_functions.inc"
#define VELL_LOADED_LIBRARIES                                                                                \
    loaded_libraries::kAvutil, loaded_libraries::kSwresample, loaded_libraries::kAvcodec,                    \
        loaded_libraries::kAvformat
#define VELL_LOADED_PREPARE Prepare
#include "base/loaded_library_definitions.inc"

} // namespace ffmpeg

Status LoadFfmpeg() {
    return ffmpeg::Load();
}

} // namespace vell::media
