// Small pieces shared by the handlers of the file and folder functions and their script steps. A step
// runs the handler of its function with the step's id (500 more than the function's) and receives the
// step's target as parameter 0, so its parameters sit one place further on.
#pragma once

#include "base/error_codes.h"
#include "base/file_errors.h"
#include "base/status.h"
#include "core/handlers/parameters.h"
#include "files/paths/path_utilities.h"
#include "hostapi/host.h"

#include <cerrno>
#include <cstdint>
#include <string>

namespace vell::files {

// The id under which Vell_ExportField hands a container that stores a file by reference to Vell_CopyItem:
// the copy keeps the source's extension when the new name has none.
inline constexpr int16_t kCopyItemForExportId = 1066;

inline bool IsStepCall(int16_t functionId) {
    return functionId >= 500 && functionId < 1000;
}

// The index of the first parameter of a function's (0) or a step's (1) own parameters.
inline uint32_t FirstParameterIndex(int16_t functionId) {
    return IsStepCall(functionId) ? 1 : 0;
}

inline host::ConstDataRef ParameterAt(const HostDataVect* parms, uint32_t index) {
    return host::ConstDataVectRef(parms).At(index);
}

// A flag parameter: a text as a boolean word, a number as `numberIsTrue` judges it, a boolean as itself;
// false for a parameter of any other kind.
inline bool ReadFlagValue(host::ConstDataRef value, bool (*numberIsTrue)(double), bool& flag) {
    switch (value.GetNativeType()) {
    case kNativeText:
        flag = IsTrueWord(value.GetAsText().ToUTF8());
        return true;
    case kNativeNumber:
        flag = numberIsTrue(value.GetAsNumber().AsDouble());
        return true;
    case kNativeBoolean:
        flag = value.GetAsBoolean();
        return true;
    default:
        return false;
    }
}

// The failure as the file functions answer it: its own message or, where it has none, the handler's words
// for it (where there are none either, the error result takes the code's text).
inline Status WithWords(const Status& failure, const char* words) {
    if (!failure.message().empty())
        return failure;
#ifndef _WIN32
    // A file size limit has no text of its own: the words name it.
    if (failure.code() == ErrnoToOSErr(EFBIG))
        return Status(failure.code(), std::string(words) + ". " + std::string(kFileSizeLimitSentence));
#endif
    return Status(failure.code(), words);
}

} // namespace vell::files
