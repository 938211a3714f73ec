// The tests' forwarded call: the three host objects of the host library, the first parameter a text.
#pragma once

#include "hostapi/fm_api.h"
#include "windows/agentlink/agent_link.h"

#include <string>

namespace vell::winlink {

// Builds one host call for a forward and owns its expression environment, parameter vector and
// result data from construction to destruction. The vector starts with a single text parameter.
// Subclasses can push more parameters through Parms().
class Call {
public:
    static constexpr int16_t kFunctionId = 54;

    explicit Call(const char* parameter) {
        HostExceptionRecord err{1, 0};
        env_ = FM_ExprEnv_Constructor1(&err);
        parms_ = FM_DataVect_Constructor1(&err);
        result_ = FM_Data_Constructor1(&err);
        HostText* text = FM_Text_Constructor1(&err);
        // The parameter is read as UTF-8. The text and the data that wraps it are deleted once the
        // data is pushed.
        FM_Text_Assign(text, parameter, kEncodingUTF8, &err);
        HostData* data = FM_Data_Constructor1(&err);
        FM_Data_SetAsText(data, text, nullptr, kNativeText, &err);
        FM_DataVect_PushBack(parms_, data, &err);
        FM_Data_Delete(data, &err);
        FM_Text_Delete(text, &err);
    }
    ~Call() {
        HostExceptionRecord err{1, 0};
        FM_Data_Delete(result_, &err);
        FM_DataVect_Delete(parms_, &err);
        FM_ExprEnv_Delete(env_, &err);
    }
    // Answers the link's status code for the forward, 0 when it succeeds.
    int32_t Forward(int procedure) {
        return ForwardToAgent(procedure, kFunctionId, env_, parms_, result_).code();
    }
    const HostExprEnv* Env() const { return env_; }
    const HostDataVect* Parms() const { return parms_; }
    HostData* ResultData() const { return result_; }
    std::string Result() const {
        HostExceptionRecord err{1, 0};
        const HostText* text = FM_Data_GetAsText(result_, &err);
        const uint32_t size = FM_Text_GetSize(text, &err);
        // Allows four bytes per character plus one, so any UTF-8 form of size characters fits with
        // a zero after it. For size 5 that is 21 bytes, and the answer is cut at the first zero
        // byte.
        std::string bytes(size * 4 + 1, '\0');
        FM_Text_GetBytes(text, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, size, kEncodingUTF8,
                         &err);
        return bytes.substr(0, bytes.find('\0'));
    }

private:
    HostExprEnv* env_ = nullptr;
    HostDataVect* parms_ = nullptr;
    HostData* result_ = nullptr;
};

} // namespace vell::winlink
