// The platform's side of the log: how the file is opened and how a thread is named in a line.
#pragma once

#include "base/unique_fd.h"

#include <string>

namespace vell {

// The log's name: "application" for a null or empty name.
std::string LogNameOrDefault(const char* name);

// The log file opened for appending; an invalid descriptor when it cannot be opened or is not usable.
UniqueFd OpenLogFile(const std::string& path);

// The calling thread as the line's "[...]" field.
std::string LogThreadText();

} // namespace vell
