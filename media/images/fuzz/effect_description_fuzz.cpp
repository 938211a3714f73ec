// Fuzzes the effect description text: what reads must write back to the same settings and render on a
// small image.
#include "media/images/effects.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::images;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vell::Result<EffectSettings> settings = ParseEffectDescription(text);
    if (!settings)
        return 0;
    vell::Result<EffectSettings> again = ParseEffectDescription(EffectDescriptionText(*settings));
    if (!again || again->effect != settings->effect)
        std::abort();
    vell::Result<Image> a = Image::Filled(5, 4, {10, 200, 30, 255}),
                        b = Image::Filled(3, 3, {0, 0, 255, 128});
    if (a && b)
        (void)ApplyEffect(*settings, *a, &*b);
    return 0;
}
