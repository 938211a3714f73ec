// The three functions that serve the database developer directly from the plug-in: the version, the
// last error and the value picked out of an information list.
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/identity/plugin_strings.h"
#include "core/shared/error_record.h"
#include "core/texts/info_list.h"
#include "hostapi/host.h"

#include <string>

namespace vell {
namespace {

constexpr int32_t kVersionNumber = 16000100;

int16_t SetTextResult(HostData* result, const host::Text& text) {
    host::Locale locale(kLocaleCurrent);
    return host::DataRef(result).SetAsText(text, locale, kNativeText);
}

int16_t SetUTF8Result(HostData* result, const std::string& text) {
    return SetTextResult(result, host::Text(std::string_view(text)));
}

// Compared by the host's own text equality.
bool ParameterEquals(const HostDataVect* parms, const char* word) {
    return host::ConstDataVectRef(parms).AtAsText(0).IsEqual(host::Text(word));
}

std::u16string VersionText() {
    return LocalizedString(3);
}

int16_t ExtractInfo(const HostDataVect* parms, std::string& value) {
    KVSError& error = BeginErrorContext("Vell_ExtractInfo");
    uint32_t count = ParameterCount(parms);
    if (count < 1 || count > 2) {
        error.AssignCode(err::kParamError);
        error.AppendMessage("This function requires 1 or 2 arguments.");
        return 0;
    }
    Result<std::string> list = GetTextParameter(parms, 0);
    error.AssignCode(list.code());
    if (!list.ok()) {
        error.AppendMessage("Could not get parameter #1 as text.");
        return 0;
    }
    Result<std::string> key = std::string();
    if (count == 2) {
        key = GetTextParameter(parms, 1);
        error.AssignCode(key.code());
        if (!key.ok()) {
            error.AppendMessage("Could not get parameter #2 as text.");
            return 0;
        }
    }
    if (std::optional<long> line = ParseLineNumber(*key)) {
        if (*line == 0) {
            value = std::to_string(CountInfoLines(*list));
            error.AssignCode(err::kNoError);
        } else if (*line > 0) {
            Result<std::string> indexed = CopyIndexedLine(*list, *line);
            error.AssignCode(indexed.code());
            if (indexed.ok())
                value = std::move(indexed).value();
            else
                error.AppendMessage("Could not copy indexed line.");
        } else {
            error.AssignCode(err::kParamError);
        }
        return 0;
    }
    Result<std::string> found = FindKeyPath(*list, *key);
    RecordFailure(error, found.status());
    if (found.ok())
        value = std::move(found).value();
    return 0;
}

} // namespace

namespace handlers {

int16_t Vell_Version(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (ParameterEquals(parms, "") || ParameterEquals(parms, "short"))
        return SetTextResult(result, host::Text(VersionText()));
    if (ParameterEquals(parms, "long"))
        return SetTextResult(result, host::Text(LocalizedString(128) + u" " + VersionText()));
    if (ParameterEquals(parms, "platform"))
        return SetUTF8Result(result, PlatformName());
    if (ParameterEquals(parms, "number")) {
        host::FixPt number(kVersionNumber);
        host::DataRef(result).SetAsNumber(number, kNativeNumber);
        return 0;
    }
    return SetUTF8Result(result, "");
}

int16_t Vell_GetLastError(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    char text[512];
    FormatLastError(text, sizeof text);
    return SetUTF8Result(result, text);
}

int16_t Vell_ExtractInfo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::string value;
    ExtractInfo(parms, value);
    return SetUTF8Result(result, value);
}

} // namespace handlers
} // namespace vell
