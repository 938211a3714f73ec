// Fuzzes the reading of exporter settings texts: the tags, the hexadecimal body, the packed form and the
// settings atoms inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/framework/exporters.h"
#include "media/framework/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::media;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vell::Result<Bytes> settings = ReadSettingsText(text);
    if (settings)
        (void)ExportSettings::FromAtoms(*settings);
    // The raw bytes as a packed form and as atoms too.
    if (vell::Result<Bytes> unpacked = UnpackSettings(std::span(data, size)))
        (void)ExportSettings::FromAtoms(*unpacked);
    (void)ExportSettings::FromAtoms(std::span(data, size));
    return 0;
}
