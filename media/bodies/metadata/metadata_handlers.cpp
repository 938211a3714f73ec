// Vell_GetMetadata and Vell_SetMetadata: the ID3 tags of MP3 files and of MP3 sounds stored in
// containers are read and written here; every other source of Vell_GetMetadata goes another way (the
// plug-in forwards it to the agent, the body takes the older path). Both report failures in the
// last-error record and keep the log open for the length of the call.
#include "media/bodies/metadata/metadata_handlers.h"

#include "base/file_access.h"
#include "base/file_errors.h"
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/log/log.h"
#include "files/containers/container_streams.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"
#include "media/bodies/handler_bodies.h"

#include <sys/stat.h>

#include <string>
#include <strings.h>

namespace vell::bodies {
namespace {

// A case-insensitive suffix test: "Song.MP3" passes, while a three-character path fails the length
// check before strcasecmp runs.
bool HasMP3Extension(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
}

// The POSIX path of an existing MP3 file named by the record; none for anything else.
bool MP3FilePath(const XFileSpec& location, std::string& path) {
    // The reference text is only a check that the record converts as a "movie"; the text itself is
    // dropped.
    std::string reference;
    return files::FileSpecToReferenceText(location, reference, "movie").ok() &&
           files::FileSpecToNativePath(location, path).ok() && HasMP3Extension(path);
}

// Uses the first parameter's locale when there is one and the current locale otherwise; every
// caller here discards the returned status.
int16_t SetTextResult(HostData* result, const std::string& text, const HostDataVect* parms) {
    const host::ConstDataVectRef parameters(parms);
    if (parameters.Size() > 0)
        return host::DataRef(result).SetAsText(text, parameters.At(0).GetLocale());
    return host::DataRef(result).SetAsText(text, host::Locale(kLocaleCurrent));
}

// The name and value pairs from the second parameter on, set one after the other; the first failure stops.
Status ApplyPairs(id3::ID3Tags& tags, uint64_t fileSize, const HostDataVect* parms) {
    const uint32_t count = ParameterCount(parms);
    // With 5 parameters, i takes the values 1 and 3, giving the pairs (1,2) and (3,4); a final odd
    // parameter without a value is never read.
    for (uint32_t i = 1; i + 1 < count; i += 2) {
        std::string name, value;
        for (uint32_t index : {i, i + 1}) {
            Result<std::string> text = GetTextParameter(parms, index);
            if (!text.ok()) {
                char message[64];
                // The message reports the parameter number counted from 1.
                snprintf(message, sizeof message, "Could not get parameter #%u as text.", index + 1);
                return Status(text.code(), message);
            }
            (index == i ? name : value) = std::move(text).value();
        }
        VELL_RETURN_IF_ERROR(tags.SetValue(fileSize, name, value));
    }
    return Status::Ok();
}

// The information list of the second parameter; an empty one removes every frame.
Status ApplyInfoList(id3::ID3Tags& tags, uint64_t fileSize, const HostDataVect* parms) {
    Result<std::string> list = GetTextParameter(parms, 1);
    if (!list.ok())
        return Status(list.code(), "Could not get parameter #2 as text.");
    if (list->empty())
        return tags.SetValue(1, "", "");
    return tags.ApplyInfoList(fileSize, *list);
}

// The failures of setting the tags that have a sentence of their own, whatever message they came with.
Status WithTagMessage(Status status) {
    if (status.code() == err::kTagNotFound)
        return Status(status.code(), "An unknown tag was specified.");
    if (status.code() == err::kInfoListSyntax)
        return Status(status.code(), "Syntax error in the information list.");
    return status;
}

} // namespace

// Each handler creates this object first, so the log is closed on every return path.
MetadataLogScope::MetadataLogScope() {
    LogOpen("Vellarion");
}

MetadataLogScope::~MetadataLogScope() {
    LogClose();
}

// Answers an empty text and passes the failure back, so the caller both gets a result and reports
// the error.
Status AnswerEmptyMetadata(AnyResult result, const HostDataVect* parms, Status failure) {
    LogPrintf(7, "Vell_GetMetadata: Assigning an empty result");
    (void)SetTextResult(result.get(), "", parms);
    return failure;
}

Status AnswerID3Metadata(ID3TagSource& source, const HostDataVect* parms, AnyResult result,
                         bool readAllAsCode) {
    // Starts as an empty string so that *tagName is valid when only the file parameter is given.
    Result<std::string> tagName = std::string();
    if (ParameterCount(parms) >= 2) {
        tagName = GetTextParameter(parms, 1);
        if (!tagName.ok())
            return AnswerEmptyMetadata(result, parms,
                                       Status(tagName.code(), "Could not get parameter #2 as text."));
    }
    LogPrintf(7, "Vell_GetMetadata: Reading metadata");
    bool isPicture = false;
    const std::optional<std::string> value = source.Tags().InfoList(*tagName, readAllAsCode, isPicture);
    LogPrintf(7, "Vell_GetMetadata: Done, going to parse the information list");
    // For a picture, the information list is ignored and the picture's bytes are returned as
    // binary data.
    if (isPicture) {
        host::BinaryData picture;
        if (const int32_t status = ReadID3Picture(source, *tagName, picture.get()); status != 0)
            return AnswerEmptyMetadata(result, parms, Status(status));
        LogPrintf(7, "Vell_GetMetadata: Assigning the result");
        host::DataRef(result.get()).SetBinaryData(picture);
        return Status::Ok();
    }
    // An empty tag name leads to the "no MP3 tags" failure, and a named tag leads to "not found".
    if (!value) {
        LogPrintf(6, "Vell_GetMetadata: No information list");
        return AnswerEmptyMetadata(
            result, parms,
            !tagName->empty()
                ? Status(err::kTagNotFound, "The specified tag was not found.")
                : Status(err::kBadSoundFileFormat, "The specified file does not contain any MP3 tags."));
    }
    LogPrintf(7, "Vell_GetMetadata: Assigning the result");
    (void)SetTextResult(result.get(), *value, parms);
    return Status::Ok();
}

// The flag is read only when exactly three parameters are given; otherwise it is false. The log
// line runs before the failure check, so a failed read is logged too.
Result<bool> ReadAsCodeFlag(const HostDataVect* parms) {
    if (ParameterCount(parms) != 3)
        return false;
    Result<bool> asCode = GetBooleanParameter(parms, 2);
    LogPrintf(7, "Vell_GetMetadata: Getting argument #3 as boolean, bReadAllAsCode=%d, err=%d",
              asCode.ok() && *asCode ? 1 : 0, static_cast<int>(asCode.code()));
    if (!asCode.ok())
        return Status(asCode.code(), "Could not get parameter #3 as boolean.");
    return asCode;
}

Status OpenContainerTags(const HostBinaryData* data, int32_t index, KVSID3ContainerReader& reader,
                         ID3TagSource& source) {
    // The index was set by FindContainerStreamType, which succeeded before this is reached, so it
    // is no longer -1 when cast.
    if (const int16_t readStatus = reader.Open(data, static_cast<uint32_t>(index)); readStatus != 0) {
        LogPrintf(3, "Vell_GetMetadata: Cannot read the entire stream, err=%d", readStatus);
        return Status(readStatus, "Could not access stream data");
    }
    return source.OpenStream(reader);
}

// nullopt means this handler does not answer: the container holds no stream type it can find, or
// the path is not an existing MP3 file.
std::optional<Status> ReadID3Metadata(AnyResult result, const HostDataVect* parms) {
    const uint32_t count = ParameterCount(parms);
    LogPrintf(7, "Vell_GetMetadata: dataVect.Size()=%d", static_cast<int>(count));
    if (count < 1 || count > 3) {
        LogPrintf(3, "Vell_GetMetadata: Wrong number of parameters: %d", static_cast<int>(count));
        return AnswerEmptyMetadata(result, parms,
                                   Status(err::kParamError, "This function requires 1, 2, or 3 parameters."));
    }
    const Result<bool> readAllAsCode = ReadAsCodeFlag(parms);
    if (!readAllAsCode)
        return AnswerEmptyMetadata(result, parms, readAllAsCode.status());
    XFileSpec location{};
    const Status status = files::GetFileSpecParameter(parms, 0, location);
    ID3TagSource source;
    // Both objects are declared at function scope so they stay alive while AnswerID3Metadata reads
    // the tags.
    KVSID3ContainerReader reader;
    // This status means the first parameter holds container bytes rather than naming a file, so
    // those bytes are read directly.
    if (status.code() == err::kContainerHasData) {
        const HostBinaryData* data = host::ConstDataVectRef(parms).At(0).GetBinaryData().get();
        FourCC type;
        int32_t index = -1;
        if (!files::FindContainerStreamType(data, type, index).ok())
            return std::nullopt;
        if (Status opened = OpenContainerTags(data, index, reader, source); !opened.ok())
            return AnswerEmptyMetadata(result, parms, opened);
    } else {
        std::string path;
        if (!status.ok() || !MP3FilePath(location, path))
            return std::nullopt;
        if (Status openStatus = source.OpenFile(path); !openStatus.ok())
            return AnswerEmptyMetadata(result, parms, openStatus);
    }
    return AnswerID3Metadata(source, parms, result, *readAllAsCode);
}

} // namespace vell::bodies

namespace vell::handlers::work {

std::optional<Status> Vell_GetMetadata(AnyResult result, const HostDataVect* parms) {
    bodies::MetadataLogScope log;
    return bodies::ReadID3Metadata(result, parms);
}

Status Vell_SetMetadata(AnyResult, const HostDataVect* parms) {
    bodies::MetadataLogScope log;
    const uint32_t count = ParameterCount(parms);
    // Accepts 2 (an information list) or any odd count of 3 or more (name and value pairs): 2, 3
    // and 5 pass, while 0, 1 and 4 fail.
    if (count != 2 && (count < 3 || count % 2 == 0))
        return Status(
            err::kParamError,
            "This function requires at least 2 parameters, or 2k+1 parameters, where k is a natural number.");
    XFileSpec location{};
    std::string path;
    if (!files::GetFileSpecParameter(parms, 0, location).ok() || !bodies::MP3FilePath(location, path))
        return Status(err::kBadSoundFileFormat, "Could not get parameter #1 as movie.");
    bodies::ID3TagSource source;
    struct stat info {};
    const Status opened = source.OpenFile(path);
    // stat runs only after the file opened, and its size feeds the tag writes below.
    if (opened.ok() && StatPath(path, info) != 0)
        return Status(FileErrorFromErrno(errno)); // gone meanwhile
    // An unknown error while opening always gets this fixed message.
    if (opened.code() == err::kUnknownError)
        return Status(err::kUnknownError, "An unknown exception occured in ID3_Tag::Link method.");
    if (!opened.ok())
        return opened; // the file could not be opened: what kept it, with the table's text
    id3::ID3Tags& tags = source.Tags();
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    // Exactly two parameters means an information list; any other accepted count is read as pairs.
    // Only the two tag failures get new messages.
    VELL_RETURN_IF_ERROR(bodies::WithTagMessage(count == 2 ? bodies::ApplyInfoList(tags, fileSize, parms)
                                                           : bodies::ApplyPairs(tags, fileSize, parms)));
    const Status written = bodies::WriteID3Tags(source, path);
    // A successful write, or a failure with no message, is returned unchanged; any other failure
    // has its message wrapped in a sentence.
    if (written.ok() || written.message().empty())
        return written;
    return Status(written.code(), "The tag was not written: " + written.message() + ".");
}

} // namespace vell::handlers::work
