#include "media/framework/ffmpeg_library.h"

#include <cstdlib>

namespace vell::media::ffmpeg {
namespace {

struct Library {
    Functions functions;
    Status status;
};

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
#define VELL_FFMPEG_FUNCTION(name)                                                                           \
    functions.name = reinterpret_cast<decltype(&::name)>(libraries.Symbol(#name));                           \
    if (functions.name == nullptr)                                                                           \
        return Status(err::kFeatureUnsupported, "FFmpeg's libraries have no function " #name ".");
#include "media/framework/ffmpeg_functions.inc"
#undef VELL_FFMPEG_FUNCTION
    return Status::Ok();
}

Library Load() {
    // By the names of the major versions the headers describe (the structures' layouts hold within a
    // major version), each after the ones it uses.
    Result<SharedLibraries> libraries = SharedLibraries::Load({
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    });
    Library library;
    library.status = libraries.ok() ? Resolve(*libraries, library.functions) : libraries.status();
    if (!library.status.ok())
        return library;
    libraries->KeepLoaded();
    library.functions.av_log_set_level(AV_LOG_QUIET);
    return library;
}

const Library& TheLibrary() {
    static const Library library = Load();
    return library;
}

} // namespace

const Functions& Loaded() {
    const Library& library = TheLibrary();
    // Every entry point checks LoadFfmpeg() first: a call without the libraries is a fault of ours.
    if (!library.status.ok())
        std::abort();
    return library.functions;
}

} // namespace vell::media::ffmpeg

namespace vell::media {

Status LoadFfmpeg() {
    return ffmpeg::TheLibrary().status;
}

} // namespace vell::media
