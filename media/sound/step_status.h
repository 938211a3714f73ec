// A failing step of an operation reports its own sentence (the one the function's error record shows)
// with the code of what failed and, after it, that failure's own detail.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace vell::sound {

inline Status StepFailed(const Status& failure, std::string_view sentence) {
    std::string message(sentence);
    if (!failure.message().empty())
        message += " " + failure.message();
    return Status(failure.code(), std::move(message));
}

// A temporary result file removed again unless the operation succeeds.
class PendingResultFile {
public:
    explicit PendingResultFile(std::string path) : path_(std::move(path)) {}
    ~PendingResultFile();
    PendingResultFile(const PendingResultFile&) = delete;
    PendingResultFile& operator=(const PendingResultFile&) = delete;
    const std::string& path() const { return path_; }
    std::string Keep() {
        kept_ = true;
        return path_;
    }

private:
    std::string path_;
    bool kept_ = false;
};

} // namespace vell::sound
