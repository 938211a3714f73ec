// For the tests of the Windows layer's dialogs: the responder's answer file stands in for the person.
#pragma once

#include "base/environment.h"
#include "platform/appkit/responder.h"
#include "platform/windows/test_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::windows::testing {

// A test whose dialogs are answered by the lines given to Answer; no answer file after it.
class AnsweredTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetEnv("VELLARION_ANSWERS", nullptr);
        platform::appkit::ReloadAnswers();
    }

    void Answer(const std::string& lines) {
        const std::filesystem::path file = folder_.Write("answers.txt", lines);
        SetEnv("VELLARION_ANSWERS", TestFolder::Utf8(file).c_str());
        platform::appkit::ReloadAnswers();
    }

    TestFolder folder_;
};

} // namespace vell::windows::testing
