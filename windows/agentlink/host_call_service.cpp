/*
 * Keeps the state that the served routines share in file-local globals: the host record, the
 * admitted process id and the mutex that lets one routine serve at a time. SetLinkHost replaces
 * the record under that mutex, so a replacement waits for any routine that holds a ServingTurn.
 * The three operations call through the record's call-backs and answer kNotOfferedHere, or 0, when
 * a call-back is missing.
 */
#include "windows/agentlink/host_call_service.h"

#include "agentlink/messages/object_table.h"

#include <atomic>
#include <mutex>

namespace vell::winlink {
namespace {

std::mutex g_serving;
// Atomic because SetAdmittedCaller and RefuseUnlessAdmitted use it without taking the serving
// mutex.
std::atomic<uint32_t> g_admitted{0};
LinkHost g_host;

} // namespace

void SetLinkHost(const LinkHost& host) {
    std::lock_guard lock(g_serving);
    g_host = host;
}

int16_t HostExtensionVersion() {
    return g_host.apiVersion;
}

void SetAdmittedCaller(uint32_t processId) {
    g_admitted = processId;
}

uint32_t AdmittedCaller() {
    return g_admitted;
}

void RefuseUnlessAdmitted() {
    // The caller's process id comes from the transport, not from anything the caller says.
    unsigned long caller = 0;
    // A failed query, a pid of 0 and any other process are all refused; with nothing admitted (0),
    // every caller fails the inequality.
    if (I_RpcBindingInqLocalClientPID(nullptr, &caller) != RPC_S_OK || caller == 0 || caller != g_admitted)
        RpcRaiseException(ERROR_ACCESS_DENIED);
}

void FailHostCall(int32_t status) {
    RpcRaiseException(status);
    // RpcRaiseException does not return, and this lets the function keep its [[noreturn]]
    // declaration.
    __builtin_unreachable();
}

ServingTurn::ServingTurn() {
    g_serving.lock();
    // Runs under the lock and before the routine's work, so the release never overlaps another
    // call.
    agentlink::ReleaseAbandonedObjects();
}

ServingTurn::~ServingTurn() {
    g_serving.unlock();
}

int16_t StartScriptForAgent(const HostText* fileName, const HostText* scriptName, uint8_t control,
                            const HostData* parameter) {
    // A host record without this call-back, such as the default LinkHost, answers kNotOfferedHere.
    return g_host.startScript != nullptr ? g_host.startScript(fileName, scriptName, control, parameter)
                                         : kNotOfferedHere;
}

int16_t CurrentEnvForAgent(HostExprEnv* env) {
    return g_host.currentEnv != nullptr ? g_host.currentEnv(env) : kNotOfferedHere;
}

unsigned char GetMouseUpPointsForAgent(RpcPoint* topLeft, RpcPoint* bottomRight) {
    *topLeft = RpcPoint{0, 0};
    *bottomRight = RpcPoint{0, 0};
    // Both points are zeroed first, so a missing call-back or one answering false leaves {0,0} and
    // answers 0.
    return g_host.mouseUpPoints != nullptr && g_host.mouseUpPoints(topLeft, bottomRight) ? 1 : 0;
}

} // namespace vell::winlink
