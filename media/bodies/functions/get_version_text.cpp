// The plug-in's version text (localized string 3), as Vell_Version answers it without a format (a body
// registered as no function).
#include "core/identity/plugin_strings.h"
#include "hostapi/host.h"
#include "media/bodies/bodies.h"

namespace vell::bodies {

int16_t Vell_GetVersionText(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    host::Locale locale(kLocaleCurrent);
    return host::DataRef(result).SetAsText(host::Text(LocalizedString(3)), locale, kNativeText);
}

} // namespace vell::bodies
