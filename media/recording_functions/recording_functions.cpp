#include "media/recording_functions/recording_functions.h"

#include "base/file_access.h"
#ifndef _WIN32
#include "base/file_place.h"
#endif
#include "base/io.h"
#include "base/unique_fd.h"
#include "core/shared/error_record.h"
#include "core/shared/globals.h"
#include "files/operations/item_info.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "media/framework/importers.h"
#include "media/framework/temporary_items.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"
#include "recording/engine_status.h"

#include <unistd.h>

#include <cerrno>

namespace vell::recording::functions {
namespace {

constexpr std::string_view kRecordedUntilThen = "The file holds what was recorded until then.";
constexpr std::string_view kRecordedBeside =
    "The file keeps what it held; what was recorded until then is beside it, in the file of its name "
    "with \" (recording)\" before the extension.";
constexpr FourCC kTemporaryFileType("TVOD");
constexpr FourCC kTemporaryFileCreator("moov");

// A failure whose message is the code's text, then the sentence of the step that failed.
Status Failure(int32_t code, std::string_view sentence) {
    std::string message = ErrorMessageForCode(code);
    if (!message.empty())
        message += ' ';
    message += sentence;
    return Status(code, std::move(message));
}

// The process whose asynchronous recording runs, and whether it writes beside its target, kept in the
// globals record, which outlives the agent: when the agent ends during a recording, the one that takes
// its place learns of it.
void NoteRecordingProcess(bool running, bool beside = false) {
    if (VELLARIONGLOBALS* globals = SharedGlobals()) {
        globals->recordingProcess = running ? int32_t(getpid()) : 0;
        globals->recordingBeside = running && beside ? 1 : 0;
    }
}

// Whether the recording ran beside its target (the target held data).
bool RecordingWasBeside() {
    const VELLARIONGLOBALS* globals = SharedGlobals();
    return globals != nullptr && globals->recordingBeside != 0;
}

// Whether the asynchronous recording ran in a process that has ended.
bool RecordingProcessEnded() {
    const VELLARIONGLOBALS* globals = SharedGlobals();
    return globals != nullptr && globals->recordingProcess != 0 && globals->recordingProcess != getpid();
}

// The recorder's status in the platform's terms where it carries one.
int32_t PlatformCode(int32_t status) {
    return Succeeded(status) ? err::kNoError : MapBackToPlatformStatus(status);
}

// The file the recording goes into, and what to do with it when the body ends.
struct Target {
    files::AliasRecord alias;
    std::string path;
    bool temporary = false; // a temporary file whose sound goes into the result
    bool created = false;   // made for this recording
};

// True when the path reaches the file to record into through a link that another user made in a shared
// (sticky) folder: such a link must not choose which file is written (base/file_place.h).
// Windows has no such folders.
#ifdef _WIN32
enum class FinalLink { kFollow, kReplace };
bool ThroughAnotherUsersLink(const std::string&, FinalLink) {
    return false;
}
#else
bool ThroughAnotherUsersLink(const std::string& path, FinalLink finalLink) {
    FilePlace place;
    return ResolveFilePlace(path, finalLink, place) == EACCES;
}
#endif

// A new file to record into (the item was missing): made in its folder.
Result<Target> CreateTargetFile(const XFileSpec& location) {
    std::string path;
    if (Status written = files::FileSpecToNativePath(location, path); !written)
        return Failure(written.code(), "Failed to copy file path.");
    if (ThroughAnotherUsersLink(path, FinalLink::kReplace))
        return Failure(err::kPermissionError, "Failed to create recording file.");
    const std::string folder = media::FolderOfPath(path);
    files::FSRef folderRef;
    if (Status found = files::MakeFSRef(folder, folderRef); !found)
        return Status(found.code());
    struct stat item {};
    if (StatPath(folderRef.path, item) != 0 || !S_ISDIR(item.st_mode))
        return Failure(err::kFolderNotFound, "Parent folder must be a directory.");
    const std::string name = location.name.str();
    if (!files::IsValidUTF8(name))
        return Failure(err::kUnknownError, "Failed to convert file name into UTF-16.");
    Target target;
    const bool inRoot = folderRef.path.find_last_of(kFolderSeparators) == folderRef.path.size() - 1;
    target.path = folderRef.path + (inRoot ? "" : std::string(1, kFolderSeparator)) + name;
    const UniqueFd made(OpenPath(target.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!made.Valid())
        return Failure(files::ErrnoToOSErr(errno), "Failed to create recording file.");
    files::FSRef ref;
    if (Status aliased = files::MakeFSRef(target.path, ref); !aliased) {
        RemoveFile(target.path);
        return Failure(aliased.code(), "Failed to alias recording file.");
    }
    target.alias = files::AliasRecord{ref.path};
    target.created = true;
    return target;
}

// An existing item to record into: a file.
Result<Target> ExistingTargetFile(const XFileSpec& location) {
    if (files::FileSpecIsDirectory(location))
        return Failure(err::kNotAFile, "The recording target must be a file, not directory.");
    std::string path;
    if (Status written = files::FileSpecToNativePath(location, path); !written)
        return Failure(written.code(), "Could not get file reference.");
    if (ThroughAnotherUsersLink(path, FinalLink::kFollow))
        return Failure(err::kPermissionError, "Could not get file reference.");
    files::FSRef ref;
    if (Status found = files::FileSpecToFSRef(location, ref); !found)
        return Failure(found.code(), "Could not get file reference.");
    Target target;
    target.path = ref.path;
    target.alias = files::AliasRecord{ref.path};
    return target;
}

// A new temporary ".mov" file whose sound becomes the result.
Result<Target> TemporaryTargetFile() {
    Result<std::string> path = media::CreateTemporaryFile(".mov");
    if (!path)
        return Failure(path.code(), "Could not get reference to a temporary file.");
    Target target;
    target.path = *path;
    target.temporary = true;
    // The codes go where the file system keeps them; one without them is no failure.
    (void)files::WriteTypeCreator(target.path, {kTemporaryFileType, kTemporaryFileCreator});
    files::FSRef ref;
    if (Status aliased = files::MakeFSRef(target.path, ref); !aliased) {
        RemoveFile(target.path);
        return Failure(aliased.code(), "Failed to alias temporary file.");
    }
    target.alias = files::AliasRecord{ref.path};
    return target;
}

Result<Target> TargetOf(const StartRequest& request) {
    if (request.target == StartRequest::Target::kTemporary)
        return TemporaryTargetFile();
    if (request.namesFolder)
        return Failure(err::kNotAFile, "The recording target must be a file, not directory.");
    switch (request.resolved) {
    case err::kFileNotFound:
        return CreateTargetFile(request.file);
    case err::kNoError:
        return ExistingTargetFile(request.file);
    default:
        return Status(err::kParamError);
    }
}

// The target must take a recording: it resolves, is a plain file and may be written. It is not
// emptied: the recorded file replaces it once the recording succeeded. The check does not wait: a FIFO,
// a socket or a device is refused without being opened.
int32_t CheckRecordingTarget(const files::AliasRecord& alias) {
    files::FSRef ref;
    if (Status resolved = files::ResolveAlias(alias, ref); !resolved)
        return resolved.code();
    const UniqueFd fd(OpenPath(ref.path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid())
        return errno == EISDIR ? err::kNotAFile : files::ErrnoToOSErr(errno);
    return err::kNoError;
}

int32_t RecordInto(const files::AliasRecord& alias, const std::optional<std::string>& configuration,
                   bool synchronous) {
    if (const int32_t checked = CheckRecordingTarget(alias); checked != err::kNoError)
        return checked;
    RefPtr<INewRecordingManager> recorder;
    int32_t status = GetRecordingManager(recorder.Receive());
    if (Succeeded(status) && configuration)
        status = recorder->SetConfiguration(configuration->c_str());
    if (Succeeded(status))
        status = recorder->SetTarget(&alias);
    if (Succeeded(status))
        status = recorder->Record(synchronous);
    return PlatformCode(status);
}

// Whether a recording into the file is written beside it under a name: the file holds data and its
// folder may be written (media::OutputFile; on Windows the file beside it has no such name).
#ifdef _WIN32
bool WrittenBeside(const std::string&) {
    return false;
}
#else
bool WrittenBeside(const std::string& path) {
    struct stat item {};
    return StatPath(path, item) == 0 && item.st_size > 0 &&
           access(media::FolderOfPath(path).c_str(), W_OK) == 0;
}
#endif

// Whether the file reads as a movie with some sound in it.
bool HoldsSound(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    return movie && movie->Duration() > 0;
}

// The result of a synchronous recording into the target.
Result<StartResult> RecordedResult(const Target& target, bool referenceMovieWorkaround) {
    Result<media::Movie> movie = media::OpenMovieFile(target.path);
    if (!movie)
        return Failure(movie.code(), "Could not open recorded sound.");
    StartResult result;
    if (target.temporary) {
        Result<media::Bytes> sound = sound::SoundResourceOf(*movie);
        if (!sound)
            return Failure(sound.code(), "Could not set result.");
        result.kind = StartResult::Kind::kSoundStream;
        result.sound = std::move(*sound);
        return result;
    }
    Result<std::string> reference = sound::ResultReferencePath(target.path, referenceMovieWorkaround);
    if (!reference)
        return Failure(reference.code(), "Could not set result.");
    result.kind = StartResult::Kind::kMovieReference;
    result.referencePath = std::move(*reference);
    return result;
}

} // namespace

Status CheckNoRecordingRuns() {
    RefPtr<INewRecordingManager> recorder;
    if (!Succeeded(GetRecordingManager(recorder.Receive())))
        return Status(err::kUnknownError);
    const RecorderState state = recorder->GetState();
    if (state == RecorderState::kRecording || state == RecorderState::kPaused)
        return Failure(
            err::kDeviceBusy,
            "Only one recording is allowed. Call Vell_RecordSoundStop before calling this function again.");
    return Status::Ok();
}

Status RecordSynchronously(const files::AliasRecord& alias, const std::optional<std::string>& configuration) {
    return RecordInto(alias, configuration, true);
}

Status StartAsynchronousRecording(const files::AliasRecord& alias,
                                  const std::optional<std::string>& configuration) {
    return RecordInto(alias, configuration, false);
}

Result<StartResult> StartRecording(const StartRequest& request) {
    switch (request.target) {
    case StartRequest::Target::kOtherNumber:
        return StartResult{};
    case StartRequest::Target::kContainer:
        return Failure(err::kParamError,
                       "QuickTime reference is not a meaningful destination for recording.");
    case StartRequest::Target::kOtherKind:
        return Failure(err::kParamError, "An unknown parameter type. Should be Text, Container or Number.");
    case StartRequest::Target::kTemporary:
    case StartRequest::Target::kFile:
        break;
    }
    Result<Target> target = TargetOf(request);
    if (!target)
        return target.status();
    // A file made for the recording goes again when the recording fails; a temporary file goes unless
    // Vell_RecordSoundStop answers it.
    sound::PendingResultFile made(target->temporary || target->created ? target->path : std::string());
    NoteRecordingProcess(false);
    if (request.synchronous) {
        if (const Status recorded = RecordSynchronously(target->alias, request.configuration);
            !recorded.ok()) {
            if (target->temporary || !HoldsSound(target->path))
                return Failure(recorded.code(), "Synchronous recording failed.");
            // A recording that a full disk or a size limit cut short finished its file with what was
            // written before.
            made.Keep();
            return Failure(recorded.code(),
                           "Synchronous recording failed. " + std::string(kRecordedUntilThen));
        }
        if (!target->temporary)
            made.Keep();
        return RecordedResult(*target, request.referenceMovieWorkaround);
    }
    const bool beside = !target->temporary && !target->created && WrittenBeside(target->path);
    if (const Status started = StartAsynchronousRecording(target->alias, request.configuration);
        !started.ok())
        return Failure(started.code(), "Could not start asynchronous recording.");
    made.Keep();
    NoteRecordingProcess(true, beside);
    StartResult result;
    result.kind = StartResult::Kind::kCleared;
    return result;
}

Result<std::string> StopRecording(bool referenceMovieWorkaround) {
    RefPtr<INewRecordingManager> recorder;
    if (const int32_t status = GetRecordingManager(recorder.Receive()); !Succeeded(status))
        return Status(PlatformCode(status));
    const RecorderState state = recorder->GetState();
    if (RecordingProcessEnded() && state != RecorderState::kRecording && state != RecorderState::kPaused) {
        const bool beside = RecordingWasBeside();
        NoteRecordingProcess(false);
        return Failure(err::kLinkServerDied,
                       "Recording error. The recording ended with the process that made it. " +
                           std::string(beside ? kRecordedBeside : kRecordedUntilThen));
    }
    NoteRecordingProcess(false);
    if (const int32_t stopped = recorder->Stop(); !Succeeded(stopped))
        return Failure(PlatformCode(stopped), "Recording error.");
    files::AliasRecord alias;
    if (!Succeeded(recorder->GetTarget(&alias)))
        return Failure(err::kUnknownError, "Unable to get the recording file.");
    files::FSRef file;
    if (Status resolved = files::ResolveAlias(alias, file); !resolved)
        return Failure(resolved.code(), "Failed to open recorded sound.");
    if (Result<media::Movie> movie = media::OpenMovieFile(file.path); !movie)
        return Failure(movie.code(), "Failed to open recorded sound.");
    Result<std::string> reference = sound::ResultReferencePath(file.path, referenceMovieWorkaround);
    if (!reference)
        return Failure(reference.code(), "Failed to set result.");
    return reference;
}

Status PauseRecording() {
    RefPtr<INewRecordingManager> recorder;
    if (const int32_t status = GetRecordingManager(recorder.Receive()); !Succeeded(status))
        return Status(PlatformCode(status));
    const RecorderState state = recorder->GetState();
    if ((state == RecorderState::kRecording || state == RecorderState::kPaused) &&
        Succeeded(recorder->PauseResume()))
        return Status::Ok();
    return Status(err::kWrongInternalState,
                  "You are currently not recording. Use Vell_RecordSoundStart before using this function.");
}

Result<std::string> RecordingFormatDialog(const std::optional<std::string>& configuration) {
    RefPtr<INewRecordingManager> recorder;
    if (const int32_t status = GetRecordingManager(recorder.Receive()); !Succeeded(status))
        return Status(PlatformCode(status));
    std::string text;
    const int32_t status =
        recorder->ShowSettingsDialog(configuration ? configuration->c_str() : nullptr, &text);
    if (Succeeded(status))
        return text;
    if (MapBackToPlatformStatus(status) != status)
        return Status(MapBackToPlatformStatus(status)); // the user's cancel among them: -128
    return Failure(status, "Error showing the recording settings.");
}

} // namespace vell::recording::functions
