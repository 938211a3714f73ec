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

namespace vell::bodies {

// The result := a container that stores the file (POSIX path) by reference, of kind "movie".
Status SetResultMovieReference(HostData* result, const std::string& file);

// The result := a reference to the file an operation wrote (SetResultMovieReference); the operation's
// failure as it is, a failure to refer to the file with the sentence `notSet`.
Status ReferToResultFile(HostData* result, const Result<std::string>& file, std::string_view notSet);

// The text report of the movie; a failure's message names the code's text before the sentence "Failed to
// get information for this file.".
Result<std::string> ReportOfMovie(const media::Movie& movie,
                                  Result<std::string> (*report)(const media::Movie&));

// The result := the text. Answers the host's status.
int16_t SetTextResult(HostData* result, std::string_view text);

} // namespace vell::bodies
