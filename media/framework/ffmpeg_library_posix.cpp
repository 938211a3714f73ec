#include "media/framework/ffmpeg_library.h"

#include <string_view>

#include "base/loaded_libraries.h"

namespace vell::media::ffmpeg {
namespace {

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_FFMPEG_FUNCTION(name) VELL_RETURN_IF_ERROR(ResolveFunction(libraries, #name, functions.name));
#include "media/framework/ffmpeg_functions.inc"
#undef VELL_FFMPEG_FUNCTION
    return Status::Ok();
}

// The names the build gives the libraries are those of the major versions the headers describe (the
// structures' layouts hold within a major version).
static_assert(std::string_view(loaded_libraries::kAvutil) ==
              "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kSwresample) ==
              "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kAvcodec) ==
              "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
static_assert(std::string_view(loaded_libraries::kAvformat) ==
              "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));

ResolvedFunctions<Functions> Load() {
    // Each after the ones it uses.
    ResolvedFunctions<Functions> library =
        LoadFunctions<Functions>({loaded_libraries::kAvutil, loaded_libraries::kSwresample,
                                  loaded_libraries::kAvcodec, loaded_libraries::kAvformat},
                                 &Resolve);
    if (library.status.ok())
        library.functions.av_log_set_level(AV_LOG_QUIET);
    return library;
}

const ResolvedFunctions<Functions>& TheLibrary() {
    static const ResolvedFunctions<Functions> library = Load();
    return library;
}

} // namespace

const Functions& Loaded() {
    return CheckedFunctions(TheLibrary());
}

} // namespace vell::media::ffmpeg

namespace vell::media {

Status LoadFfmpeg() {
    return ffmpeg::TheLibrary().status;
}

} // namespace vell::media
