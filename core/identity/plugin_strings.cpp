/*
 * Answers the plug-in's identity strings by fixed ids, finds its bundle through the current call
 * record, and copies localized texts into narrow or wide buffers. The W and A variants reject
 * buffers under two units and then pass the work to the platform's GetLocalizedString or
 * LocalizedString. The last two functions are plain unit-by-unit copies between narrow and UTF-16
 * text.
 */
#include "core/identity/plugin_strings.h"

#include "base/environment.h"
#include "core/handlers/call_record.h"
#include "core/texts/text_converters.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vell {
namespace {

// The help pages' address; its host is a setting.
std::string HelpAddress() {
    // The host part comes from an environment setting when it is set and not empty, otherwise from
    // a built-in default.
    std::string address = "https://";
    address += GetNonEmptyEnv("VELLARION_HELP_HOST").value_or("vellarion.example");
    address += "/plugins/vellarion/doc/16/id=";
    return address;
}

} // namespace

uint64_t GetPluginBundle() {
    const ExternCallRecord* record = CurrentCallRecord();
    // Without a current call record there is no bundle, and 0 is given.
    return record != nullptr ? record->pluginBundle : 0;
}

const char* GetPluginString(int id) {
    switch (id) {
    case 128:
        return "Vellarion";
    case 129:
        return "Adds functions for importing, exporting, and manipulating images, sounds, documents, and "
               "other "
               "digital media.";
    case 131:
        return "KV70";
    case 132: {
        // Built once on first request, so a later change to the setting is not seen; the static
        // string keeps the returned pointer valid.
        static const std::string address = HelpAddress();
        return address.c_str();
    }
    case 201:
        return "16.0.1";
    default:
        return "";
    }
}

void GetLocalizedStringW(char16_t* buffer, uint32_t size, unsigned long id) {
    if (buffer == nullptr || size < 2)
        return;
    GetLocalizedString(buffer, size, static_cast<int>(id));
}

void GetLocalizedStringA(char* buffer, uint32_t size, unsigned long id) {
    if (buffer == nullptr || size < 2)
        return;
    buffer[0] = '\0';
    std::u16string text = LocalizedString(static_cast<int>(id));
    std::optional<std::string> utf8 = UTF16ToUTF8(text.data(), text.size() * sizeof(char16_t));
    // The UTF-8 text is copied only when it is shorter than size - 1 bytes. A failed conversion or
    // a longer text leaves the empty text set above.
    if (utf8 && !utf8->empty() && utf8->size() < size - 1)
        std::memcpy(buffer, utf8->c_str(), utf8->size() + 1);
}

void UnicodeToCString(const char16_t* text, uint32_t size, char* out) {
    if (out == nullptr || size == 0)
        return;
    uint32_t i = 0;
    // Units above 0xFF lose their high byte. The loop stops at size - 1 characters to leave room
    // for the terminator, and a null text gives "".
    for (; text != nullptr && i + 1 < size && text[i] != u'\0'; ++i)
        out[i] = static_cast<char>(text[i] & 0xFF);
    out[i] = '\0';
}

void CStringToUnicode(const char* text, uint32_t size, char16_t* out) {
    if (out == nullptr || size == 0)
        return;
    uint32_t i = 0;
    // Each byte is read as unsigned, so bytes from 0x80 to 0xFF widen to the same value instead of
    // sign-extending; a null text gives an empty result.
    for (; text != nullptr && i + 2 < size && text[i] != '\0'; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = u'\0';
}

} // namespace vell
