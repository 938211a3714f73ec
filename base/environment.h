// The process's environment variables, in UTF-8 on every platform.
#pragma once

#include <optional>
#include <string>

namespace vell {

// The variable's value; none when it is not set.
std::optional<std::string> GetEnv(const char* name);
// The variable's value; none when it is not set or empty.
inline std::optional<std::string> GetNonEmptyEnv(const char* name) {
    std::optional<std::string> value = GetEnv(name);
    return value && !value->empty() ? value : std::nullopt;
}
// Sets the variable, or with a null value removes it. False when the system refuses.
bool SetEnv(const char* name, const char* value);

} // namespace vell
