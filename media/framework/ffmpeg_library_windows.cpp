#include "media/framework/ffmpeg_library.h"

namespace vell::media::ffmpeg {
namespace {

// The Windows tree links FFmpeg's static libraries, built with only the parts the framework uses: the
// functions are there from the start.
Functions Linked() {
    Functions functions;
#define VELL_FFMPEG_FUNCTION(name) functions.name = &::name;
#include "media/framework/ffmpeg_functions.inc"
#undef VELL_FFMPEG_FUNCTION
    functions.av_log_set_level(AV_LOG_QUIET);
    return functions;
}

} // namespace

const Functions& Loaded() {
    static const Functions functions = Linked();
    return functions;
}

} // namespace vell::media::ffmpeg

namespace vell::media {

Status LoadFfmpeg() {
    (void)ffmpeg::Loaded();
    return Status::Ok();
}

} // namespace vell::media
