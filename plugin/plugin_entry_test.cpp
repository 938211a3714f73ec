// The entry point as the host drives it: Init's answers, GetString, Idle, other requests, Shutdown.
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

namespace vell::plugin {
namespace {

using PluginEntry = testing::PluginSessionTest;

// Only API versions 50 through 255 are accepted, and an accepted Init answers 57. Versions 49 and
// 256 answer -1 before anything is registered. Each case shuts down and resets the registry, so
// the next Init starts empty.
TEST_F(PluginEntry, InitAcceptsApiVersions50To255) {
    struct Case {
        int16_t api;
        const char16_t* version;
        int64_t answer;
    } cases[] = {
        {49, u"Pro 16.0.1", -1}, {256, u"Pro 16.0.1", -1}, {50, u"Pro 7.0v3", 57}, {255, u"Pro 16.0.1", 57}};
    for (const Case& c : cases) {
        EXPECT_EQ(session->Init(c.api, std::u16string(c.version)), c.answer) << c.api;
        if (c.answer == -1) {
            EXPECT_TRUE(Registry().Calls().empty()) << c.api;
        }
        session->Shutdown();
        Registry().Reset();
    }
}

// A refused host version text answers -2. An empty text or no text at all is refused the same way.
// Nothing stays registered, so a call to a plug-in function fails.
TEST_F(PluginEntry, ARefusedHostVersionRegistersNothing) {
    for (std::optional<std::u16string> version :
         {std::optional<std::u16string>(u"Pro 17.0.1"), std::optional<std::u16string>(u""),
          std::optional<std::u16string>()}) {
        EXPECT_EQ(session->Init(57, version), -2);
        EXPECT_TRUE(Registry().Functions().empty());
        EXPECT_TRUE(Registry().Steps().empty());
        EXPECT_EQ(Eval("Vell_Version ( \"long\" )").substr(0, 8), "<failed:");
    }
}

// After Shutdown a second Init is accepted and the functions work again.
TEST_F(PluginEntry, InitAgainAfterShutdown) {
    ASSERT_EQ(session->Init(), 57);
    session->Shutdown();
    ASSERT_EQ(session->Init(), 57);
    EXPECT_EQ(Eval("Vell_Version ( \"long\" )"), "Vellarion 16.0.1");
}

// Request 129 is answered with localized string 131. Request 130 is not handled, so the host's
// buffer stays as it was.
TEST_F(PluginEntry, GetStringAnswersTheIdentityTexts) {
    ASSERT_EQ(session->Init(), 57);
    EXPECT_EQ(session->GetString(128, 64).Text(), u"Vellarion");
    EXPECT_EQ(
        session->GetString(129, 256).Text(),
        u"Adds functions for importing, exporting, and manipulating images, sounds, documents, and other "
        u"digital media.");
    std::u16string help = session->GetString(132, 256).Text();
    EXPECT_EQ(help.substr(0, 8), u"https://");
    EXPECT_EQ(help.substr(help.size() - 29), u"/plugins/vellarion/doc/16/id=");
    EXPECT_TRUE(session->GetString(130, 64).Untouched());
}

TEST_F(PluginEntry, GetStringStaysWithinTheHostsBuffer) {
    ASSERT_EQ(session->Init(), 57);
    // The size counts the terminator: 12 units hold the 11 letters. A size of 5 cuts the text to 4
    // letters.
    hostapi::GetStringAnswer exact = session->GetString(131, 12);
    EXPECT_EQ(exact.Text(), u"KV701YnYnnn");
    EXPECT_FALSE(exact.WroteBeyondSize());

    hostapi::GetStringAnswer small = session->GetString(131, 5);
    EXPECT_EQ(small.Text(), u"KV70");
    EXPECT_FALSE(small.WroteBeyondSize());

    // A localized text that does not fit leaves an empty text.
    hostapi::GetStringAnswer name = session->GetString(128, 5);
    EXPECT_EQ(name.Text(), u"");
    EXPECT_FALSE(name.WroteBeyondSize());
}

TEST_F(PluginEntry, IdleAndUnknownRequestsDoNothing) {
    // Init has not run yet, so Idle returns at once.
    session->Idle(0); // before Init
    ASSERT_EQ(session->Init(), 57);
    size_t calls = Registry().Calls().size();
    session->Idle(0);
    session->Idle(3);
    session->DoAppPreferences();
    // Each request is sent with a preset result of 1234. Unhandled requests leave the result
    // alone, so 1234 comes back.
    for (uint8_t request : {2, 3, 6, 8, 200})
        EXPECT_EQ(session->SendRequest(request, 0, 0, 0, 1234), 1234) << int(request);
    // None of these requests registers or unregisters anything.
    EXPECT_EQ(Registry().Calls().size(), calls);
    EXPECT_EQ(Eval("Vell_Version ( \"short\" )"), "16.0.1");
}

} // namespace
} // namespace vell::plugin
