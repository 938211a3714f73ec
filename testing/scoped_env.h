// For tests: sets (or with null removes) an environment variable and puts the old value back at the end.
#pragma once

#include "base/environment.h"

#include <optional>
#include <string>

namespace vell::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        old_ = GetEnv(name);
        SetEnv(name, value);
    }
    ~ScopedEnv() { SetEnv(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace vell::testing
