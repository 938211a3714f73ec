// For tests and fuzz targets of the dialogs: the responder's answer file, a file in a folder of its own
// that VELLARION_ANSWERS names while the object lives.
#pragma once

#include "media/testing/media_fixtures.h"
#include "platform/appkit/responder.h"
#include "testing/scoped_env.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vell::testing {

class AnswerFile {
public:
    // The dialogs take their answers from these lines ("key = value") from the next question on.
    void Answer(const std::string& lines) {
        WriteFile(folder_ / "answers", std::vector<uint8_t>(lines.begin(), lines.end()));
        platform::appkit::ReloadAnswers();
    }

private:
    MediaFolder folder_;
    ScopedEnv setting_{"VELLARION_ANSWERS", (folder_ / "answers").c_str()};
};

} // namespace vell::testing
