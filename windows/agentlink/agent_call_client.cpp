#include "windows/agentlink/agent_call_client.h"

#include <agent_call.h>
#include <rpcdcep.h>

#include <cstring>

namespace vell::winlink {
namespace {

// NDR in the machine's order (little-endian, ASCII, IEEE): each value aligned to its size from the start
// of the buffer.
class Writer {
public:
    explicit Writer(uint8_t* buffer) : buffer_(buffer) {}
    template <typename T>
    void Put(T value, size_t alignment = sizeof(T)) {
        while (offset_ % alignment != 0)
            buffer_[offset_++] = 0;
        std::memcpy(buffer_ + offset_, &value, sizeof(value));
        offset_ += sizeof(value);
    }
    // An object handle: a structure aligned as its 64-bit member; its kind travels as 16 bits.
    void PutHandle(const RpcObjectHandle& handle) {
        Put(static_cast<int64_t>(handle.object), 8);
        Put(static_cast<uint16_t>(handle.kind));
    }
    size_t Size() const { return offset_; }

private:
    uint8_t* buffer_;
    size_t offset_ = 0;
};

// One call: the request's bytes, then the reply's first `replyBytes` bytes.
uint32_t Call(handle_t binding, unsigned procedure, const uint8_t* request, size_t requestBytes, void* reply,
              size_t replyBytes) {
    RPC_MESSAGE message{};
    message.Handle = binding;
    message.DataRepresentation = NDR_LOCAL_DATA_REPRESENTATION;
    message.BufferLength = static_cast<unsigned>(requestBytes);
    message.ProcNum = procedure;
    message.RpcInterfaceInformation = AgentCallInterface_v1_0_c_ifspec;
    if (const RPC_STATUS status = I_RpcGetBuffer(&message); status != RPC_S_OK)
        return static_cast<uint32_t>(status);
    std::memcpy(message.Buffer, request, requestBytes);
    RPC_STATUS status = I_RpcSendReceive(&message);
    if (status == RPC_S_OK) {
        if (message.BufferLength >= replyBytes)
            std::memcpy(reply, message.Buffer, replyBytes);
        else
            status = RPC_X_BAD_STUB_DATA;
    }
    I_RpcFreeBuffer(&message); // gives the connection back in every case
    return static_cast<uint32_t>(status);
}

} // namespace

void PutAgentCallRequest(uint8_t* buffer, int16_t functionId, const RpcObjectHandle& environment,
                         const RpcObjectHandle& parameters, const RpcObjectHandle& result) {
    Writer writer(buffer);
    writer.Put(int32_t{0}); // the explicit handle as widl's stubs carry it: 4 bytes that name nothing
    writer.Put(functionId);
    writer.PutHandle(environment);
    writer.PutHandle(parameters);
    writer.PutHandle(result);
}

uint32_t CallAgentProcedure(handle_t binding, int procedure, int16_t functionId,
                            const RpcObjectHandle& environment, const RpcObjectHandle& parameters,
                            const RpcObjectHandle& result, int16_t& answer) {
    if (procedure < 1 || procedure >= kAgentCallProcedures)
        return static_cast<uint32_t>(RPC_S_PROCNUM_OUT_OF_RANGE);
    uint8_t request[kAgentCallRequestBytes];
    PutAgentCallRequest(request, functionId, environment, parameters, result);
    return Call(binding, static_cast<unsigned>(procedure), request, sizeof(request), &answer, sizeof(answer));
}

uint32_t CallAgentQuit(handle_t binding) {
    uint8_t request[8];
    Writer writer(request);
    writer.Put(int32_t{0}); // the explicit handle
    writer.Put(int32_t{0}); // the argument
    int32_t answer = 0;
    return Call(binding, 0, request, sizeof(request), &answer, sizeof(answer));
}

} // namespace vell::winlink
