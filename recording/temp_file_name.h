// Names for new files in the temporary folder.
#pragma once

#include <optional>
#include <string>

namespace vell::recording {

// The path of a file that does not exist yet: the temporary folder ($TMPDIR, else /var/tmp), then the
// template with each 'X' replaced by a random one of 64 name characters. Nothing when the path would
// be longer than 1023 characters, when the folder cannot be searched, or when no free name turns up
// (a template without an 'X' has one name only).
std::optional<std::string> MakeTempFileName(const std::string& nameTemplate);

} // namespace vell::recording
