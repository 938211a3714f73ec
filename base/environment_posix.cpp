/*
 * Reads and changes the process's environment through getenv, setenv and unsetenv, passing UTF-8
 * bytes through as they are.
 */
#include "base/environment.h"

#include <cstdlib>

namespace vell {

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

bool SetEnv(const char* name, const char* value) {
    // The overwrite flag 1 replaces an existing value; a null value removes the variable instead.
    return (value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

} // namespace vell
