// The functions that serve the database developer directly from the plug-in: the version and the last
// error (the value picked out of an information list is extract_info.cpp's).
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/identity/plugin_strings.h"
#include "core/shared/error_record.h"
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

} // namespace handlers
} // namespace vell
