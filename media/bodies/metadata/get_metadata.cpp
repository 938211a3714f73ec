// The body of Vell_GetMetadata in the process that runs the bodies: the ID3 tags of MP3 sounds as the
// plug-in reads them (metadata_handlers.cpp), and every other input by the older path: the input is
// loaded as a movie, and what holds no MP3 sound is answered as an image's metadata text.
#include "core/handlers/parameters.h"
#include "core/log/log.h"
#include "files/containers/container_streams.h"
#include "files/operations/item_info.h"
#include "files/paths/path_parameters.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/bodies/metadata/image_metadata.h"
#include "media/bodies/metadata/metadata_handlers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <strings.h>

namespace vell::bodies {
namespace {

// The data of the first parameter when it is a container that holds its data itself; null otherwise.
const HostBinaryData* ContainerData(const HostDataVect* parms) {
    XFileSpec location{};
    if (files::GetFileSpecParameter(parms, 0, location).code() != err::kContainerHasData)
        return nullptr;
    return host::ConstDataVectRef(parms).At(0).GetBinaryData().get();
}

// Whether the movie's sound comes from an MP3 file: its name ends in "MP3" (any case) or its file type
// is one that MP3 files are given.
bool IsMP3Movie(const std::string& path) {
    static constexpr FourCC kMP3FileTypes[] = {"MPG3", "Mp3 ", "mp3!", "mpg3", "MP3 ", "MP3!"};
    if (path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 3, "mp3") == 0)
        return true;
    const FourCC type = files::ReadTypeCreator(path).type;
    return std::find(std::begin(kMP3FileTypes), std::end(kMP3FileTypes), type) != std::end(kMP3FileTypes);
}

// The input loaded as a movie: 0 and the path of its file, or the status of loading it or of finding
// its file (a container's sound has none).
int32_t LoadMovieFile(const HostDataVect* parms, std::string& path, bool& loaded) {
    sound::MovieHolder holder;
    const Status opened = bodies::GetParameterAsMovie(parms, 0, holder, true);
    loaded = opened.ok() && !holder.Empty();
    int32_t code = opened.ok() && holder.Empty() ? err::kParamError : opened.code();
    LogPrintf(7, "Vell_GetMetadata: Getting argument #1 as a movie, err=%d", static_cast<int>(code));
    if (!loaded)
        return code;
    Result<std::string> file = holder.movie().DataFilePath();
    code = file.code();
    LogPrintf(7, "Vell_GetMetadata: Getting movie's file location, err=%d", static_cast<int>(code));
    if (file.ok())
        path = std::move(file).value();
    return code;
}

// The image path of the older path: the first parameter alone, answered as the image metadata text (or
// its error result). Nothing is recorded on the way here, so the record stays clean.
Status AnswerAsImage(AnyResult result, const HostDataVect* parms, int32_t code) {
    LogPrintf(7, "Vell_GetMetadata: Error processing as the movie, err=%d", static_cast<int>(code));
    LogPrintf(7, "Vell_GetMetadata: Processing as image, calling image GetMetaData");
    host::DataVect first;
    first.PushBack(host::ConstDataVectRef(parms).At(0));
    bodies::AnswerImageMetadata(first.get(), result.get());
    return Status::Ok();
}

// The older path of the inputs that hold no MP3 sound the first look found: the input is loaded as a
// movie; the ID3 tags of an MP3 file or of a sound stored in a container are answered, anything else is
// answered as an image's metadata text.
Status GetMetadataOld(AnyResult result, const HostDataVect* parms) {
    MetadataLogScope log;
    const uint32_t count = ParameterCount(parms);
    LogPrintf(7, "Vell_GetMetadata: dataVect.Size()=%d", static_cast<int>(count));
    if (count < 1 || count > 3) {
        LogPrintf(3, "Vell_GetMetadata: dataVect.Size() out of range");
        return AnswerEmptyMetadata(result, parms,
                                   Status(err::kParamError, "This function requires 1, 2, or 3 parameters."));
    }
    const Result<bool> readAllAsCode = ReadAsCodeFlag(parms);
    if (!readAllAsCode)
        return AnswerEmptyMetadata(result, parms, readAllAsCode.status());
    std::string path;
    bool loaded = false;
    int32_t code = LoadMovieFile(parms, path, loaded);
    bodies::ID3TagSource source;
    bodies::KVSID3ContainerReader reader;
    if (code != 0) {
        LogPrintf(7, "Vell_GetMetadata: Failed. Is this a container embedded known stream?");
        const HostBinaryData* data = ContainerData(parms);
        FourCC type;
        int32_t index = -1;
        if (data == nullptr || !files::FindContainerStreamType(data, type, index).ok()) {
            LogPrintf(7, "Vell_GetMetadata: Input is not a container embedded known stream");
        } else {
            if (Status opened = OpenContainerTags(data, index, reader, source); !opened.ok())
                return AnswerEmptyMetadata(result, parms, opened);
            return AnswerID3Metadata(source, parms, result, *readAllAsCode);
        }
    } else {
        LogPrintf(7, "Vell_GetMetadata: Copying filePath=\"%s\"", path.c_str());
    }
    if (loaded) {
        const bool isMP3 = code == 0 && IsMP3Movie(path);
        LogPrintf(7, "Vell_GetMetadata: Checking whether the movie is MP3: bMovieIsMP3=%d", isMP3 ? 1 : 0);
        if (!isMP3 && code == 0)
            code = err::kBadSoundFileFormat;
    }
    if (code != 0)
        return AnswerAsImage(result, parms, code);
    if (Status openStatus = source.OpenFile(path); !openStatus.ok())
        return AnswerEmptyMetadata(result, parms, openStatus);
    return AnswerID3Metadata(source, parms, result, *readAllAsCode);
}

} // namespace

namespace work {

// The ID3 tags as the plug-in reads them; every other input by the older path, which reports under a
// name of its own.
Status Vell_GetMetadata(AnyResult result, const HostDataVect* parms) {
    MetadataLogScope log;
    if (std::optional<Status> read = ReadID3Metadata(result, parms))
        return *read;
    FinishRecordAny("Vell_GetMetadataOld", result.get(),
                    [&](AnyResult answer) { return GetMetadataOld(answer, parms); });
    return Status::Ok();
}

} // namespace work
} // namespace vell::bodies
