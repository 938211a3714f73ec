// The localized texts from the bundle's strings table "Localizable.strings".
#include "core/identity/plugin_strings.h"

#include "core/texts/text_converters.h"
#include "platform/corefoundation/bundle_strings.h"

#include <cstring>
#include <optional>
#include <string>

namespace vell {

const char* PlatformName() {
    return "Mac OS X";
}

std::u16string LocalizedString(int id) {
    // The bundle value here is a pointer to the folder's UTF-8 path, and 0 means there is no
    // bundle.
    const auto* bundle = reinterpret_cast<const char*>(GetPluginBundle());
    if (bundle == nullptr)
        return {};
    std::string key = "String" + std::to_string(id);
    std::optional<std::string> text = platform::corefoundation::BundleLocalizedString(bundle, key);
    // A text equal to its key is treated as missing, the same as no text at all.
    if (!text || *text == key)
        return {};
    // A text that fails to convert also becomes empty.
    return UTF8ToUTF16(text->data(), text->size()).value_or(std::u16string());
}

void GetLocalizedString(char16_t* buffer, uint32_t size, int id) {
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = u'\0';
    std::u16string text = LocalizedString(id);
    // Copies the text with its terminator only when it is shorter than size - 1 units; otherwise
    // the empty text set above stays.
    if (!text.empty() && text.size() < size - 1)
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

} // namespace vell
