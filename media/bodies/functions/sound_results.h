// The results of the sound functions: a container that refers to the new sound's file (or to its
// "_ref.mov" reference movie while the "lmworkaround" setting is on), a text, and the last-error record
// as the text "$code:message".
#pragma once

#include "base/status.h"
#include "hostapi/types.h"
#include "media/framework/movie.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vell {

// The result := a container that stores the file (POSIX path) by reference, of kind "movie".
Status SetResultMovieReference(HostData* result, const std::string& file);

// The result := a reference to the file an operation wrote (SetResultMovieReference); the operation's
// failure as it is, a failure to refer to the file with the sentence `notSet`.
Status ReferToResultFile(HostData* result, const Result<std::string>& file, std::string_view notSet);

// Runs a text report of the one movie parameter (opened with the preview source) under the function's
// error context. The result is the report, or an empty text when anything fails; the record then holds
// the code's text followed by the step's sentence: "This function requires exactly 1 parameter.",
// "Could not get parameter #1 as <parameterNoun>.", "The container in argument #1 seems to be empty."
// (in place of the code's text) or "Failed to get information for this file.". Answers 0.
int16_t RunMovieReportBody(const char* functionName, std::string_view parameterNoun,
                           Result<std::string> (*report)(const media::Movie&), const HostDataVect* parms,
                           HostData* result);

// The result := the text. Answers the host's status.
int16_t SetTextResult(HostData* result, std::string_view text);

} // namespace vell
