// FFmpeg's libraries (libavformat, libavcodec, libswresample and libavutil), loaded when the framework
// first needs them (base/shared_libraries.h): Debian builds them with every codec and protocol, over a
// hundred more libraries, which every start of the agent would otherwise map and relocate. The Windows
// tree links its own static build of them, which holds only what the framework uses.
//
// The framework calls them through the namespace ffmpeg (ffmpeg::avcodec_find_decoder(id)) once
// LoadFfmpeg() has succeeded: the entry points that reach FFmpeg (importing, decoding, encoding,
// resampling, naming formats) check it first.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::media {

// Loads the libraries and resolves every function the framework calls, once (the first call's outcome
// stands for the process); FFmpeg's own messages about damaged input are silenced then, since every
// failure is reported through a Status. Fails with kFeatureUnsupported, naming what was missing.
Status LoadFfmpeg();

namespace ffmpeg {

#define VELL_LOADED_FUNCTIONS "media/framework/ffmpeg_functions.inc"
#include "base/loaded_library.inc"

} // namespace ffmpeg

// Frees a packet of the library's (std::unique_ptr<AVPacket, PacketDeleter>).
struct PacketDeleter {
    void operator()(AVPacket* p) const { ffmpeg::av_packet_free(&p); }
};

} // namespace vell::media
