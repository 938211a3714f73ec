// The waited playback of Vell_PlaySound end to end: the test agent plays, the substitute host's scripted
// input ends the wait.
#include "agent/test_bundle.h"
#include "hostapi/host.h"
#include "hostapi/registry.h"
#include "hostapi/session.h"
#include "platform/appkit/event_loop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vell::agent {
namespace {

// Each test gets a fresh config directory as XDG_CONFIG_HOME, an empty registry, and one document
// window set as key window 0. TearDown undoes all of this, along with any scripted input and play
// time.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vellarion-config-XXXXXX";
        // mkdtemp fills in the six X's of the array itself, so the pattern must be a writable
        // array rather than a string literal.
        config_ = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        hostapi::Registry::Instance().Reset();
        platform::appkit::WindowModel model;
        model.windows.push_back(platform::appkit::Window{"FMDocWindowCocoa", {100, 100, 800, 600}, {}});
        model.keyWindow = 0;
        platform::appkit::SetWindowModel(model);
    }
    void TearDown() override {
        // The session ends first, before the registry it was opened against is reset.
        session.reset();
        hostapi::Registry::Instance().Reset();
        platform::appkit::SetScriptedInput({});
        ::unsetenv("VELLARION_TEST_PLAY_MS");
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(config_);
    }

    // Installs the scripted input and opens a session on the test bundle. It then evaluates the
    // calculation followed by Vell_GetLastError, so the text joins the call's result with its
    // error text.
    std::string Play(const std::string& calculation, std::vector<std::string> input) {
        std::vector<platform::appkit::ScriptedInput> scripted;
        for (const std::string& text : input)
            scripted.push_back(*platform::appkit::ParseScriptedInput(text));
        platform::appkit::SetScriptedInput(scripted);
        session.emplace(bundle_.Path());
        EXPECT_EQ(session->Init(), 57);
        hostapi::Evaluation e = session->Evaluate(calculation + " & Vell_GetLastError");
        // A failed evaluation becomes text, so the caller's EXPECT_EQ shows the host's message.
        return e.ok() ? host::ConstDataRef(e.value.get()).GetAsText().ToUTF8()
                      : "<failed: " + e.message + ">";
    }

    std::optional<hostapi::HostSession> session;

private:
    std::string config_;
    TestBundle bundle_{VELL_TEST_AGENT};
};

constexpr char kStopped[] = "$-128:Vell_PlaySound: Operation canceled by the user.";
constexpr char kPlayedToTheEnd[] = "$0:Vell_PlaySound: No error.";

TEST_F(Playback, AClickStopsTheSoundAndIsNotPassedOn) {
    // The session is reset after each round, so every kind of click is checked against a fresh
    // one.
    for (const char* click : {"click@0", "right-click@0", "other-click@0"}) {
        EXPECT_EQ(Play("Vell_PlaySound ( \"a\" )", {click}), kStopped) << click;
        EXPECT_TRUE(platform::appkit::PassedOnEvents().empty()) << click;
        session.reset();
    }
}

TEST_F(Playback, CommandPeriodAndEscapeStopButAPlainPeriodDoesNot) {
    // The plain period comes first and is passed on to the host. The command-period 0.05 later is
    // what stops the playback.
    EXPECT_EQ(Play("Vell_PlaySound ( \"a\" )", {"period@0", "command-period@0.05"}), kStopped);
    std::vector<platform::appkit::Event> passed = platform::appkit::PassedOnEvents();
    ASSERT_EQ(passed.size(), 1u); // the plain "." reached the host
    EXPECT_EQ(passed[0].characters, ".");
    session.reset();
    // Escape stops the playback as well. The plain key before it is again the one event passed on.
    EXPECT_EQ(Play("Vell_PlaySound ( \"a\" )", {"key:a@0", "escape@0.05"}), kStopped);
    EXPECT_EQ(platform::appkit::PassedOnEvents().size(), 1u);
}

TEST_F(Playback, APlaybackThatEndsByItselfEndsTheWaitAndRestoresTheKeyWindow) {
    ::setenv("VELLARION_TEST_PLAY_MS", "50", 1);
    EXPECT_EQ(Play("Vell_PlaySound ( \"a\" )", {}), kPlayedToTheEnd);
    platform::appkit::WindowModel model = platform::appkit::CurrentWindowModel();
    ASSERT_EQ(model.windows.size(), 1u); // the wait's own window is gone
    EXPECT_EQ(model.keyWindow, std::optional<size_t>(0));
}

TEST_F(Playback, InTheBackgroundNoWaitRunsAndInputStaysQueued) {
    ::setenv("VELLARION_TEST_PLAY_MS", "50", 1);
    // The second argument 1 plays in the background: no wait runs, so the scripted click is
    // neither consumed nor passed on.
    EXPECT_EQ(Play("Vell_PlaySound ( \"a\" ; 1 )", {"click@0"}), kPlayedToTheEnd);
    EXPECT_TRUE(platform::appkit::PassedOnEvents().empty());
    // The click was not consumed: the next waited playback gets it.
    ::unsetenv("VELLARION_TEST_PLAY_MS");
    hostapi::Evaluation e = session->Evaluate("Vell_PlaySound ( \"a\" ) & Vell_GetLastError");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(host::ConstDataRef(e.value.get()).GetAsText().ToUTF8(), kStopped);
}

} // namespace
} // namespace vell::agent
