/*
 * HostSession loads a plug-in from a bundle folder, makes an expression environment tied to its
 * own context, and fills the request record the plug-in reads. Each request goes through
 * SendRequest, which writes the record's fields, calls the module's entry point and returns the
 * result the plug-in left. The plug-in's callbacks are static, so they reach the session through
 * an atomic global set by the constructor. The destructor sends Shutdown if Init was sent without
 * one, and then drops every registered handler whose code lies inside the module. GetStringAnswer
 * reads a buffer pre-filled with a marker value to see what the plug-in wrote.
 */
#include "hostapi/session.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "exprenv/expr_env.h"
#include "exprenv/plugin_module.h"
#include "hostapi/host.h"
#include "hostapi/host_errors.h"
#include "hostapi/registry.h"
#include "hostapi/utf8_paths.h"

namespace hostapi {

namespace {

// The session constructed last is the one found here. A destructor clears it only if it still
// points at that session.
std::atomic<HostSession*> currentSession{nullptr};

// Turns a handler's function pointer into an address, so the module can say whether the address
// lies in its loaded code.
const void* AddressOf(ExternalFunctionHandler handler) {
    return reinterpret_cast<const void*>(handler);
}

} // namespace

std::u16string GetStringAnswer::Text() const {
    // The text stops at the first NUL, or at the end of the buffer if the plug-in wrote none.
    auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    return std::u16string(buffer.begin(), end);
}

bool GetStringAnswer::WroteBeyondSize() const {
    // Checks every unit from size on, clamped to the buffer's end. For example, with size 4, a
    // plug-in that writes 11 units changes units 4 to 10, so this answers true.
    return std::any_of(buffer.begin() + std::min<size_t>(size, buffer.size()), buffer.end(),
                       [](char16_t unit) { return unit != kUntouched; });
}

bool GetStringAnswer::Untouched() const {
    return std::all_of(buffer.begin(), buffer.end(), [](char16_t unit) { return unit == kUntouched; });
}

void HostSession::EnvDeleter::operator()(HostExprEnv* env) const {
    // Any error the delete reports is left unread.
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    FM_ExprEnv_Delete(env, &err);
}

HostSession::HostSession(std::string bundleFolder)
    : bundleFolder_(Utf8FromPath(std::filesystem::absolute(PathFromUtf8(bundleFolder)).lexically_normal())) {
    if (bundleFolder_.size() > 1 && (bundleFolder_.back() == '/' || bundleFolder_.back() == '\\'))
        bundleFolder_.pop_back();
    // The module is loaded first. If loading throws, the constructor ends before any environment
    // is made.
    module_ = std::make_unique<PluginModule>(bundleFolder_);

    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    env_.reset(FM_ExprEnv_Constructor1(&err));
    if (!env_)
        throw std::runtime_error("cannot make an expression environment");
    // Links the environment to this session's context, so evaluations see its settings.
    AttachContext(env_.get(), &context_);

    record_.apiVersion = kDefaultApiVersion;
    record_.pluginBundle = module_->BundleReference();
    record_.startScriptCallback = &HostSession::StartScript;
    record_.currentEnvCallback = &HostSession::CurrentEnvironment;
    // The session is published only after everything else is set up, so a callback never finds a
    // half-built session.
    currentSession.store(this);
}

HostSession::~HostSession() {
    // Shutdown comes first so the plug-in can unregister its own handlers. A failure must not
    // escape a destructor.
    if (needsShutdown_) {
        try {
            Shutdown();
        } catch (const std::exception&) {
            // The plug-in failed to shut down; it is unloaded all the same.
        }
    }
    HostSession* self = this;
    // Clears the global only if it still names this session, so a newer session stays current.
    currentSession.compare_exchange_strong(self, nullptr);
    // Whatever the plug-in left registered would point into unloaded code.
    Registry::Instance().RemoveHandlers(
        [this](ExternalFunctionHandler handler) { return module_->Contains(AddressOf(handler)); });
}

int64_t HostSession::SendRequest(uint8_t request, uint8_t byteParam, uint64_t pointerParam,
                                 uint32_t sizeParam, int64_t result) {
    // Every field is overwritten on each call. The plug-in may change result, and whatever it
    // leaves is the answer; a request it ignores returns the result that was passed in.
    record_.request = request;
    record_.byteParam = byteParam;
    record_.pointerParam = pointerParam;
    record_.sizeParam = sizeParam;
    record_.result = result;
    module_->Entry()(&record_);
    return record_.result;
}

int64_t HostSession::Init(int16_t apiVersion, std::optional<std::u16string> hostVersion) {
    record_.apiVersion = apiVersion;
    // Set before sending, so the destructor sends Shutdown even after a refused Init.
    needsShutdown_ = true;
    // The text's pointer is valid only during this call. With no version, 0 is sent.
    uint64_t text = hostVersion ? reinterpret_cast<uint64_t>(hostVersion->c_str()) : 0;
    int64_t answer = SendRequest(kHostRequestInit, 0, text);
    record_.pointerParam = 0; // the text is gone after the call
    return answer;
}

void HostSession::Idle(uint8_t level) {
    SendRequest(kHostRequestIdle, level);
}

void HostSession::DoAppPreferences() {
    SendRequest(kHostRequestDoAppPreferences);
}

void HostSession::Shutdown() {
    // Cleared before sending, so a Shutdown that throws is not retried by the destructor.
    needsShutdown_ = false;
    SendRequest(kHostRequestShutdown);
}

GetStringAnswer HostSession::GetString(uint8_t id, uint32_t size) {
    GetStringAnswer answer;
    answer.size = size;
    // Allocates size units plus kGuardUnits, all set to kUntouched, so writes past size can be
    // detected afterwards.
    answer.buffer.assign(size_t{size} + GetStringAnswer::kGuardUnits, GetStringAnswer::kUntouched);
    SendRequest(kHostRequestGetString, id, 0, size, reinterpret_cast<int64_t>(answer.buffer.data()));
    // Clears the buffer's address from the record, so record_ keeps no pointer into the returned
    // answer.
    record_.result = 0;
    return answer;
}

Evaluation HostSession::Evaluate(std::string_view calculation) {
    return hostapi::Evaluate(calculation, env_.get());
}

Evaluation HostSession::CallFunction(std::string_view name, const std::vector<DataValue>& values) {
    return hostapi::CallFunction(name, values, env_.get());
}

Evaluation HostSession::CallFunction(std::string_view name, const std::vector<std::string>& calculations) {
    std::vector<DataValue> values;
    // The calculations are evaluated in order. The first failure is returned as it is, and later
    // calculations are not evaluated.
    for (const std::string& calculation : calculations) {
        Evaluation value = Evaluate(calculation);
        if (!value.ok())
            return value;
        values.push_back(std::move(value.value));
    }
    return CallFunction(name, values);
}

std::vector<StartScriptRequest> HostSession::ScriptRequests() const {
    std::lock_guard lock(scriptMutex_);
    // Returns a copy taken under the lock, since StartScript may append from a plug-in call.
    return scriptRequests_;
}

int16_t HostSession::CurrentEnvironment(HostExprEnv* env) {
    HostSession* session = currentSession.load();
    // Answers kCalcNoEnvironment when no session exists or no environment is given. Otherwise the
    // given environment is bound to the session's context.
    if (session == nullptr || env == nullptr)
        return kCalcNoEnvironment;
    AttachContext(env, &session->context_);
    return 0;
}

int16_t HostSession::StartScript(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                 const HostData* parameter) {
    HostSession* session = currentSession.load();
    if (session == nullptr)
        return kCalcNoEnvironment;
    try {
        StartScriptRequest request;
        // A missing text or parameter is recorded as an empty string.
        request.fileName = fileName != nullptr ? host::ConstTextRef(fileName).ToUTF8() : "";
        request.scriptName = scriptName != nullptr ? host::ConstTextRef(scriptName).ToUTF8() : "";
        request.control = control;
        request.parameter = parameter != nullptr ? host::ConstDataRef(parameter).GetAsText().ToUTF8() : "";
        // Only the append is locked. The conversions above run before the lock is taken.
        std::lock_guard lock(session->scriptMutex_);
        session->scriptRequests_.push_back(std::move(request));
        return 0;
    } catch (const std::exception&) {
        return kCalcHostFailure;
    }
}

} // namespace hostapi
