// What the recording functions do beneath their bodies: Vell_RecordSoundStart, Vell_RecordSoundStop,
// Vell_RecordSoundPause and Vell_RecordSoundFormatDialog on the process's recorder. A body reads its
// parameters, calls these, and turns a failure into the last-error record (its message, after the
// function's name, is the code's text and the sentence of the step that failed) and a result into its
// container or text.
//
// A recording never puts what the target held at risk: the recorded file replaces a target that holds
// data only when the recording has ended, and a file made for a recording that failed to record
// anything is removed again. A recording that a full disk or a file size limit cut short, or whose
// agent ended, keeps what was recorded until then in its file (an empty target is written in place).
#pragma once

#include "base/status.h"
#include "core/shared/file_location.h"
#include "media/framework/movie.h"
#include "recording/recorder.h"

#include <optional>
#include <string>

namespace vell::recording::functions {

// The sentence of the parameter the start body reads itself.
inline constexpr const char* kParameter2NotBoolean = "Error getting parameter #2 as boolean.";

// What Vell_RecordSoundStart was asked.
struct StartRequest {
    enum class Target {
        kTemporary,   // no parameters, an empty text or the number 0: a new temporary ".mov" file
        kFile,        // a path text: `file`, as the path resolved, with `resolved` its status
        kOtherNumber, // any other number: nothing is recorded
        kContainer,   // container data: refused
        kOtherKind,   // any other kind of data: refused
    };
    Target target = Target::kTemporary;
    XFileSpec file;
    int32_t resolved = err::kNoError; // 0: an existing item; -43: one to be made; else refused (-50)
    bool namesFolder = false;         // the path ends in a separator: a folder, whatever is there
    bool synchronous = true;
    std::optional<std::string> configuration;
    bool referenceMovieWorkaround = false; // the "lmworkaround" setting
};

struct StartResult {
    enum class Kind {
        kUntouched,      // the result stays as it is
        kCleared,        // an empty container: the asynchronous recording runs
        kMovieReference, // a movie reference to `referencePath`
        kSoundStream,    // a 'snd ' stream of `sound` (the temporary file is gone)
    };
    Kind kind = Kind::kUntouched;
    std::string referencePath;
    media::Bytes sound;
};

// Steps 1 and 2 of Vell_RecordSoundStart, before its parameters are read: the recorder (-1 when there
// is none), and -227 while it records or is paused.
Status CheckNoRecordingRuns();

// The rest of Vell_RecordSoundStart: the target, the recording (synchronous: until the mouse button or
// the input's end) and what the result becomes.
Result<StartResult> StartRecording(const StartRequest& request);

// Records into the alias's file with the configuration (the recorder's own without one): the
// synchronous form returns when the recording has ended, the asynchronous one once it runs. Answers a
// platform status (the recorder's mapped back).
Status RecordSynchronously(const files::AliasRecord& alias, const std::optional<std::string>& configuration);
Status StartAsynchronousRecording(const files::AliasRecord& alias,
                                  const std::optional<std::string>& configuration);

// Vell_RecordSoundStop: ends the recording and answers the path its movie reference names (the
// "_ref.mov" reference movie with the workaround on).
Result<std::string> StopRecording(bool referenceMovieWorkaround);

// Vell_RecordSoundPause: pauses a recording or resumes a paused one; -3155 otherwise.
Status PauseRecording();

// Vell_RecordSoundFormatDialog: the configuration text the user chose in the recorder's settings
// dialog, shown on the given text (or the recorder's own); -128 when cancelled.
Result<std::string> RecordingFormatDialog(const std::optional<std::string>& configuration);

} // namespace vell::recording::functions
