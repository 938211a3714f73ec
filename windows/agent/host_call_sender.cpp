#include "windows/agent/host_call_sender.h"

#include "agent/proxy/host_api_channel.h"
#include "base/error_codes.h"
#include "windows/agentlink/wide_text.h"

#include <cstring>

namespace vell::winlink {
namespace {

handle_t g_binding = nullptr;

} // namespace

handle_t HostCallBinding() {
    return g_binding;
}

void SetHostCallBinding(handle_t binding) {
    g_binding = binding;
}

const char* TerminatedText(std::span<const uint8_t> block) {
    return block.empty() ? "" : reinterpret_cast<const char*>(block.data());
}

std::u16string Utf16FromWideBlock(std::span<const uint8_t> block, bool terminated) {
    std::vector<uint32_t> wide(block.size() / sizeof(uint32_t));
    if (!wide.empty())
        std::memcpy(wide.data(), block.data(), wide.size() * sizeof(uint32_t));
    if (terminated && !wide.empty())
        wide.pop_back();
    return Utf16FromWide(wide.data(), wide.size());
}

} // namespace vell::winlink

namespace vell::agentlink {

// The calls travel on the binding, not on a channel: the proxy's channel argument stands for it.
IRequestChannel& HostApiChannel() {
    class BindingChannel final : public IRequestChannel {
    public:
        Status Call(const Message&, Message&) override { return err::kLinkUnknownId; }
        Status Send(const Message&) override { return err::kLinkUnknownId; }
    };
    static BindingChannel channel;
    return channel;
}

// The terminated UTF-16 text travels as the UTF-16 block with its length, which has a procedure.
int32_t HostApi_Text_AssignUnicode(IRequestChannel& channel, const AgentObjectHandle& self,
                                   BlockArgument block, HostExceptionRecord* record) {
    const std::span<const uint8_t> s = block;
    const size_t units = s.size() / sizeof(uint16_t);
    const auto text = s.first(units > 0 ? (units - 1) * sizeof(uint16_t) : 0);
    return HostApi_Text_AssignUnicodeWithLength(channel, self, text, static_cast<uint32_t>(text.size() / 2),
                                                record);
}

} // namespace vell::agentlink
