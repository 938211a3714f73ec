// The host's side of the plug-in entry point: loads a plug-in bundle folder, sends the host's requests
// through one call record, offers the host's call-backs, and evaluates calculations in the session.
// The substitute host program runs on it, and tests drive a plug-in in-process with it.
//
// The call record lives as long as the session, at one address: a plug-in keeps the record of the last
// call and reads its API version and call-backs later. The most recently created session is the
// current one, which the current-environment call-back fills environments for.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/calc.h"
#include "hostapi/types.h"

namespace hostapi {

class PluginModule;

// A script start the plug-in asked for through the start-script call-back.
struct StartScriptRequest {
    std::string fileName;
    std::string scriptName;
    uint8_t control = 0;
    std::string parameter; // the parameter's text; empty for none
};

// The buffer of a GetString request, as the plug-in left it. The plug-in was told that `size` units are
// its to write; the buffer has kGuardUnits more, so that a plug-in that writes past the size is seen
// rather than corrupting memory. Before the call every unit holds kUntouched.
struct HOSTAPI_EXPORT GetStringAnswer {
    static constexpr char16_t kUntouched = 0xFFFF;
    static constexpr uint32_t kGuardUnits = 256;

    std::vector<char16_t> buffer;
    uint32_t size = 0;

    // The units up to the first terminator (or to the end of the buffer).
    std::u16string Text() const;
    // Whether any unit at index `size` or beyond was changed.
    bool WroteBeyondSize() const;
    // Whether nothing at all was written.
    bool Untouched() const;
};

// The host's version text that Init sends unless told otherwise.
inline constexpr char16_t kDefaultHostVersion[] = u"Pro 16.0.1";

class HOSTAPI_EXPORT HostSession {
public:
    static constexpr int16_t kDefaultApiVersion = 57;

    // Loads the plug-in's library from `bundleFolder` (Vellarion.so, Vellarion.dll). Throws
    // std::runtime_error when it cannot be loaded or has no FMExternCallProc.
    explicit HostSession(std::string bundleFolder);
    // Sends Shutdown when Init was sent and Shutdown not since, forgets whatever the plug-in left
    // registered, and unloads it.
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Init with the API version and the host's version text (null when absent); answers the plug-in's
    // answer. The API version stays in the record for every later request.
    int64_t Init(int16_t apiVersion = kDefaultApiVersion,
                 std::optional<std::u16string> hostVersion = std::u16string(kDefaultHostVersion));
    void Idle(uint8_t level);
    void DoAppPreferences();
    void Shutdown();
    // GetString `id` into a buffer of which the plug-in is told `size` units are its.
    GetStringAnswer GetString(uint8_t id, uint32_t size);
    // Any request code with the given parameters; answers the record's result field afterwards.
    // Exceptions that escape the plug-in's entry point reach the caller.
    int64_t SendRequest(uint8_t request, uint8_t byteParam = 0, uint64_t pointerParam = 0,
                        uint32_t sizeParam = 0, int64_t result = 0);

    const std::string& BundleFolder() const { return bundleFolder_; }

    // The session's variables and settings, and an environment that evaluates in them.
    CalcContext& Context() { return context_; }
    const HostExprEnv* Environment() const { return env_.get(); }

    Evaluation Evaluate(std::string_view calculation);
    // Calls a registered function's handler with these values, not checking their count.
    Evaluation CallFunction(std::string_view name, const std::vector<DataValue>& values);
    // The same with each value given as a calculation.
    Evaluation CallFunction(std::string_view name, const std::vector<std::string>& calculations);

    std::vector<StartScriptRequest> ScriptRequests() const;

private:
    struct EnvDeleter {
        void operator()(HostExprEnv* env) const;
    };

    static int16_t CurrentEnvironment(HostExprEnv* env);
    static int16_t StartScript(const HostText* fileName, const HostText* scriptName, uint8_t control,
                               const HostData* parameter);

    std::string bundleFolder_;
    std::unique_ptr<PluginModule> module_;
    ExternCallRecord record_{};
    bool needsShutdown_ = false; // Init was sent and Shutdown not since
    CalcContext context_;
    std::unique_ptr<HostExprEnv, EnvDeleter> env_;
    mutable std::mutex scriptMutex_;
    std::vector<StartScriptRequest> scriptRequests_;
};

} // namespace hostapi
