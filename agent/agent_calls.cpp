#include "agent/agent_calls.h"

#include "agent/agent_application.h"
#include "agentlink/messages/agentcall_messages.h"
#include "base/error_codes.h"
#include "core/handlers/result_text.h"
#include "core/shared/error_record.h"
#include "platform/appkit/application.h"
#include "platform/appkit/event_loop.h"
#include "platform/appkit/window_server.h"

#include <cstring>
#include <new>

namespace vell::agent {
namespace {

bool gResultTextCreated = false;

} // namespace

int32_t DispatchPluginCall(AgentBody body, int16_t& errcode, int16_t functionId,
                           agentlink::AgentObjectHandle env, agentlink::AgentObjectHandle parms,
                           agentlink::AgentObjectHandle result) {
    // Nothing thrown in a body leaves it: as in the plug-in's handlers, an exception becomes the host
    // error code 1 (out of memory) or 2, and the half-built result text is dropped. The plug-in does not
    // read that code: a body that ran out of memory says so in the shared error record (-108).
    auto run = [&] {
        // The result text is made on the main thread: a call may arrive while the main thread still runs
        // Init, which makes it too.
        if (!gResultTextCreated) {
            CreateResultText();
            gResultTextCreated = true;
        }
        try {
            errcode =
                body(functionId, reinterpret_cast<const HostExprEnv*>(&env),
                     reinterpret_cast<const HostDataVect*>(&parms), reinterpret_cast<HostData*>(&result));
        } catch (const std::bad_alloc&) {
            DiscardResultText();
            RecordMemoryFull();
            errcode = kHostErrorOutOfMemory;
        } catch (...) {
            DiscardResultText();
            errcode = kHostErrorGeneral;
        }
    };
    if (IsMainThread()) {
        run();
        return 0;
    }
    return PerformPluginFunctionActivated(run) ? 0 : err::kLinkServerDied;
}

bool PerformPluginFunctionActivated(const std::function<void()>& body) {
    std::optional<size_t> keyWindow = platform::appkit::CurrentWindowModel().keyWindow;
    platform::appkit::RunningApplication front = platform::appkit::FrontmostApplication();
    platform::appkit::ActivateApplication(platform::appkit::CurrentApplication());
    bool ran = PerformOnMainThread(body);
    platform::appkit::ActivateApplication(front);
    if (keyWindow)
        platform::appkit::MakeKeyWindow(keyWindow);
    return ran;
}

namespace {

int32_t ServeCall(uint16_t message, int16_t functionId, agentlink::AgentObjectHandle env,
                  agentlink::AgentObjectHandle parms, agentlink::AgentObjectHandle result, int16_t& errcode) {
    AgentBody body = FindAgentBody(message);
    if (body == nullptr)
        return err::kLinkUnknownId;
    return DispatchPluginCall(body, errcode, functionId, env, parms, result);
}

int32_t ServeQuit(int32_t, int32_t& result) {
    TerminateAgentApplication();
    result = 0;
    return 0;
}

constexpr agentlink::AgentCallRoutines kRoutines{&ServeCall, &ServeQuit};

} // namespace

bool ServeAgentCalls(const agentlink::Message& request, agentlink::Message& reply) {
    return agentlink::AgentCallSubsystem_server(request, reply, kRoutines);
}

} // namespace vell::agent
