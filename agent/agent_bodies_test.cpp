// The agent's body table serves the messages that no plug-in handler sends as well as the forwarded ones:
// the container-stream dump, the mouse-up position and the version text run their implementations.
#include "agent/agent_calls.h"
#include "agentlink/messages/agentcall_messages.h"
#include "core/handlers/call_record.h"
#include "core/handlers/handlers.h"
#include "core/identity/plugin_strings.h"
#include "core/shared/error_record.h"
#include "core/texts/text_converters.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::agent {
namespace {

// Points the current call record at a record whose bundle is the test bundle folder, so bodies
// that read the bundle find it; the record is cleared again before the base teardown, since it
// would otherwise outlive the fixture's member.
class AgentBodies : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        record_.pluginBundle = reinterpret_cast<uint64_t>(VELL_BUNDLE_DIR);
        SetCurrentCallRecord(&record_);
    }
    void TearDown() override {
        SetCurrentCallRecord(nullptr);
        HandlerTest::TearDown();
    }

    ExternCallRecord record_{};
};

TEST_F(AgentBodies, TheMessagesThatNoHandlerSendsRunTheirImplementations) {
    // The expected version text comes from the localized string 3 at run time; an empty one would
    // make its case prove nothing.
    const std::u16string version = LocalizedString(3);
    ASSERT_FALSE(version.empty());
    // The mouse-up answer is taken from the plug-in's own handler, so the body must answer the
    // same text.
    const std::string mouseUp = Run(handlers::Vell_GetMouseUp, {});
    ASSERT_NE(mouseUp, "");
    host::BinaryData streams;
    // One stream of type FILE holding the 3 bytes "abc": dumping the container for the type text
    // "FILE" should answer "abc".
    streams.Add(host::QuadChar('F', 'I', 'L', 'E'), 3, "abc");
    host::Data container;
    container.SetBinaryData(streams);
    host::Data type;
    type.SetAsText(std::string("FILE"), host::Locale(kLocaleCurrent));

    struct Case {
        uint16_t message;
        std::vector<const host::Data*> parameters;
        std::string answer;
    } cases[] = {
        {agentlink::kAgentCall_DumpContainerStream, {&container, &type}, "abc"},
        {agentlink::kAgentCall_GetMouseUp, {}, mouseUp},
        {agentlink::kAgentCall_GetVersionText,
         {},
         *UTF16ToUTF8(version.data(), version.size() * sizeof(char16_t))},
    };
    for (const Case& c : cases) {
        AgentBody body = FindAgentBody(c.message);
        ASSERT_NE(body, nullptr) << c.message;
        host::DataVect parms;
        for (const host::Data* parameter : c.parameters)
            parms.PushBack(*parameter);
        host::Data result;
        // Starts a fresh error context, so the "$0:" check below sees only this body's record.
        BeginErrorContext("");
        EXPECT_EQ(body(0, nullptr, parms.get(), result.get()), 0) << c.message;
        EXPECT_EQ(result.GetAsText().ToUTF8(), c.answer) << c.message;
        EXPECT_EQ(FormatLastError().substr(0, 3), "$0:") << c.message << ": " << FormatLastError();
    }
}

} // namespace
} // namespace vell::agent
