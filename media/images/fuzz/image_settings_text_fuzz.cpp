// Fuzzes the "key=value" settings texts of the image functions: the reader itself, whose entries must
// write back to the same entries and whose numbers must survive being written; and each line of the
// input as the answer of the effect dialog, whose description must read back, and of every exporter's
// settings dialog, whose text must give a number for every setting.
#include "media/images/effects.h"
#include "media/images/image_dialogs.h"
#include "media/images/image_formats.h"
#include "media/images/settings_text.h"
#include "media/testing/answer_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vell::images;
using vell::FourCC;

// At most this many answer lines are taken from one input.
constexpr size_t kMaxAnswerLines = 4;

vell::testing::AnswerFile& TheAnswerFile() {
    static vell::testing::AnswerFile file;
    return file;
}

void CheckRewritten(const std::vector<SettingsEntry>& entries) {
    std::string text;
    for (const SettingsEntry& entry : entries) {
        if (entry.key.empty() || entry.key.find_first_of(" \t\r\n=") != std::string::npos ||
            entry.value.find_first_of(" \t\r\n") != std::string::npos)
            std::abort();
        text += entry.key + (entry.value.empty() ? "" : "=" + entry.value) + "\n";
    }
    vell::Result<std::vector<SettingsEntry>> again = ParseSettingsText(text);
    if (!again || again->size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if ((*again)[i].key != entries[i].key || (*again)[i].value != entries[i].value)
            std::abort();
    for (const SettingsEntry& entry : entries) {
        double number = 0;
        double written = 0;
        if (ParseNumber(entry.value, number) &&
            (!ParseNumber(FormatNumber(number), written) ||
             std::fabs(written - number) > 1e-5 * std::fabs(number) + std::numeric_limits<double>::min()))
            std::abort();
    }
}

// Shows each dialog once per answer line and checks that what it answers reads back.
void AnswerDialogs(std::string_view input) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at <= input.size() && lines.size() < kMaxAnswerLines;) {
        const size_t end = std::min(input.find('\n', at), input.size());
        lines.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<FourCC> exporters;
    for (const ImageFormat& format : ImageFormats())
        if (format.canExport)
            exporters.push_back(format.type);
    std::string answers;
    for (std::string_view line : lines) {
        answers += "effect = " + std::string(line) + "\n";
        for (size_t i = 0; i < exporters.size(); ++i)
            answers += "image-export = " + std::string(line) + "\n";
    }
    TheAnswerFile().Answer(answers);
    for (size_t line = 0; line < lines.size(); ++line) {
        const EffectChoice choice = ChooseVideoEffect(FourCC());
        if (choice.outcome == EffectChoice::kChosen && !ParseEffectDescription(choice.description))
            std::abort();
        for (FourCC type : exporters) {
            vell::Result<std::string> settings = RunExportSettingsDialog(type);
            if (!settings)
                std::abort();
            vell::Result<std::vector<SettingsEntry>> entries = ParseSettingsText(*settings);
            if (!entries || entries->empty() || (*entries)[0].key != "type")
                std::abort();
            double number = 0;
            for (size_t k = 1; k < entries->size(); ++k)
                if (!ParseNumber((*entries)[k].value, number))
                    std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (vell::Result<std::vector<SettingsEntry>> entries = ParseSettingsText(text))
        CheckRewritten(*entries);
    AnswerDialogs(text);
    return 0;
}
