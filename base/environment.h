// The process's environment variables, in UTF-8 on every platform.
#pragma once

#include <optional>
#include <string>

namespace vell {

// The variable's value; none when it is not set.
std::optional<std::string> GetEnv(const char* name);
// Sets the variable, or with a null value removes it. False when the system refuses.
bool SetEnv(const char* name, const char* value);

} // namespace vell
