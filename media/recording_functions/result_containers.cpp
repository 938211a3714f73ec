/*
 * Puts a recording into a host result, either as a reference to the file, under the kind "movie",
 * or as a container holding one 'snd ' stream of the sound's bytes.
 */
#include "media/recording_functions/result_containers.h"

#include "base/fourcc.h"
#include "core/handlers/parameters.h"
#include "files/containers/file_reference.h"
#include "files/paths/path_parsers.h"
#include "hostapi/host.h"

namespace vell::recording::functions {

Status SetResultMovieReference(HostData* result, const std::string& path) {
    XFileSpec location;
    // A path that cannot be converted returns its status before the result is touched.
    if (Status found = files::FileSpecFromNativePath(location, path.c_str()); !found)
        return found;
    return files::WriteFileReference(result, location, "movie", 0, 0);
}

Status SetResultSoundContainer(HostData* result, const media::Bytes& sound) {
    host::BinaryData container;
    // A nonzero code from adding the stream becomes the returned Status, and the result is left as
    // it was.
    if (const int16_t added = AddTypedStream(container.get(), FourCC("snd "),
                                             static_cast<uint32_t>(sound.size()), sound.data());
        added != 0)
        return Status(added);
    host::DataRef(result).SetBinaryData(container, true);
    return Status::Ok();
}

} // namespace vell::recording::functions
