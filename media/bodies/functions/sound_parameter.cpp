/*
 * Turns a function parameter into a movie for the sound functions. A container's bytes are opened
 * in memory; a path is opened as a file. GetParameterAsMovie does this work. LoadSoundParameter
 * and LoadMovieParameter rewrite its failures into messages that name the parameter by number and
 * noun, and LoadTimeParameter does the same for times. A parameter that names nothing succeeds
 * with an empty holder, and each caller decides what that means.
 */
#include "media/bodies/functions/sound_parameter.h"

#include "core/handlers/error_boundary.h"
#include "core/handlers/parameters.h"
#include "files/containers/container_streams.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"
#include "media/framework/importers.h"
#include "media/framework/reference_movie.h"
#include "media/framework/snd_resource.h"

#include <memory>
#include <string>

namespace vell::bodies {
namespace {

bool NamesNothing(const XFileSpec& location) {
    return location.volume.empty() && location.folders.Count() == 0 && location.name.empty();
}

// The name a container's bytes are opened under: the "FNAM" text after its last "/", else after its
// first ":", else none.
std::string ContainerFileName(host::ConstBinaryDataRef binary) {
    host::Text fileName;
    // A container without "FNAM" data, or one whose name cannot be read, is opened without a name.
    if (binary.GetFNAMData(fileName) != kHostStatusNoError)
        return {};
    const std::string text = fileName.ToUTF8();
    // "Disk:Music/tone.wav" gives "tone.wav" by the slash, "Disk:tone.wav" gives "tone.wav" by the
    // colon, and a plain "tone.wav" gives no name.
    if (const size_t slash = text.rfind('/'); slash != std::string::npos)
        return text.substr(slash + 1);
    if (const size_t colon = text.find(':'); colon != std::string::npos)
        return text.substr(colon + 1);
    return {};
}

} // namespace

Result<media::Movie> ParseSoundContainer(const HostBinaryData* binaryData, FourCC streamType, int32_t index) {
    host::ConstBinaryDataRef binary(binaryData);
    // The size is checked before any bytes are copied, so an oversized stream fails with
    // kMemoryFull without being read.
    if (binary.GetSize(index) > media::kMaxInMemoryMediaBytes)
        return Status(err::kMemoryFull);
    media::Bytes bytes = binary.GetBytes(index);
    // "snd " resource bytes are swapped to native order and wrapped as a sound movie; every other
    // stream type is opened from shared bytes under the container's file name.
    if (streamType == FourCC("snd ")) {
        VELL_RETURN_IF_ERROR(media::SwapSndResourceToNative(bytes));
        return media::NewInMemorySoundMovie(std::move(bytes));
    }
    return media::OpenMovieFromBytes(std::make_shared<const media::Bytes>(std::move(bytes)),
                                     ContainerFileName(binary));
}

Status GetParameterAsMovie(const HostDataVect* parms, uint32_t index, sound::MovieHolder& holder,
                           bool usePreviewSource) {
    // A missing parameter is a plain kParamError, which the Load functions turn into their own
    // messages.
    if (index >= ParameterCount(parms))
        return Status(err::kParamError);
    XFileSpec location;
    const Status located = files::GetFileSpecParameter(parms, index, location);
    // Starts as a parameter error, so a branch that never sets the movie still fails.
    Result<media::Movie> movie = Status(err::kParamError);
    // This code means the parameter is a container that carries bytes rather than a path, so the
    // stream FindContainerStreamType picks is parsed.
    if (located.code() == err::kContainerHasData) {
        const HostBinaryData* binary = host::ConstDataVectRef(parms).At(index).GetBinaryData().get();
        FourCC type;
        int32_t stream = -1;
        VELL_RETURN_IF_ERROR(files::FindContainerStreamType(binary, type, stream));
        movie = ParseSoundContainer(binary, type, stream);
    } else {
        VELL_RETURN_IF_ERROR(located);
        // A spec that names nothing empties the holder and succeeds.
        if (NamesNothing(location)) {
            holder = sound::MovieHolder();
            return Status::Ok();
        }
        std::string path;
        VELL_RETURN_IF_ERROR(files::FileSpecToNativePath(location, path));
        movie = media::OpenMovieFile(path);
    }
    if (!movie)
        return movie.status();
    // With usePreviewSource set, a preview reference movie is replaced by the sound it previews.
    if (usePreviewSource && media::IsPreviewReferenceMovie(*movie)) {
        movie = media::OpenPreviewedSound(*movie);
        if (!movie)
            return movie.status();
    }
    // The holder is only replaced on success; earlier failures leave it as the caller passed it.
    holder = sound::MovieHolder(std::move(*movie));
    return Status::Ok();
}

Status LoadSoundParameter(const HostDataVect* parms, uint32_t index, sound::MovieHolder& holder) {
    Status loaded = GetParameterAsMovie(parms, index, holder, true);
    // An empty holder counts as a failure here, so a parameter that names nothing gets the same
    // "as sound" message as an unreadable one.
    if (loaded && holder.Empty())
        loaded = Status(err::kParamError);
    if (loaded)
        return loaded;
    return CouldNotGetParameter(loaded, index, "sound");
}

Status LoadMovieParameter(const HostDataVect* parms, uint32_t index, std::string_view noun,
                          sound::MovieHolder& holder) {
    // Only the failure's code is kept. Its message becomes "Could not get parameter #n as noun."
    // after the code's text, so index 1 with "clip" reads "Wrong parameter(s). Could not get
    // parameter #2 as clip."
    if (Status loaded = GetParameterAsMovie(parms, index, holder, true); !loaded)
        return AfterCodeText(CouldNotGetParameter(Status(loaded.code()), index, noun));
    // Numbering starts at 1 here too, so index 1 gives "argument #2".
    if (holder.Empty())
        return Status(err::kParamError,
                      "The container in argument #" + std::to_string(index + 1) + " seems to be empty.");
    return Status::Ok();
}

Result<ParameterTime> LoadTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign) {
    Result<ParameterTime> time = GetTimeParameter(parms, index, allowSign);
    // A time that cannot be read is named as parameter #index+1 "as time".
    if (!time)
        return CouldNotGetParameter(time.status(), index, "time");
    return time;
}

} // namespace vell::bodies
