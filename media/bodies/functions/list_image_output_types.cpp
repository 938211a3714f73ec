// Vell_ListImageOutputTypes: a line "type|ext|description" per format images can be converted to.
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_formats.h"

#include <string>

namespace vell::bodies {

int16_t Vell_ListImageOutputTypes(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (Status count = CheckParameterCount(parms, 0); !count.ok())
        return media::FailWith(result, count);
    SetResultText(std::string(images::ImageOutputTypesText()).c_str(), kNativeEncoding);
    return FinishWithResultText(result);
}

} // namespace vell::bodies
