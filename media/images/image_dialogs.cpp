/*
 * Answers the effect and image-export dialogs without a user. Each dialog takes the responder's
 * next answer for its own key, parses it as settings text and lays the entries over its defaults.
 * ChooseVideoEffect starts from the first offered effect, lets a leading bare key pick another,
 * then sets parameters from the remaining entries. RunExportSettingsDialog builds the exporter's
 * settings, each with its own check, keeps the values that pass and writes all of them as text.
 * Entries that cannot be used are reported on standard error and skipped; they never make a dialog
 * fail.
 */
#include "media/images/image_dialogs.h"

#include "media/images/image_formats.h"
#include "media/images/settings_text.h"
#include "platform/appkit/responder.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vell::images {
namespace {

// A cancel is exactly one entry, with no value and the key "cancel" or "Cancel". So "cancel x=1"
// is not a cancel: it has two entries.
bool IsCancel(const std::vector<SettingsEntry>& entries) {
    return entries.size() == 1 && entries[0].value.empty() &&
           (entries[0].key == "cancel" || entries[0].key == "Cancel");
}

void Report(const char* dialog, const std::string& what) {
    std::fprintf(stderr, "vellarion: %s dialog answer: %s\n", dialog, what.c_str());
}

// The entries of the next answer of a key; none without an answer.
std::optional<std::vector<SettingsEntry>> NextAnswerEntries(const char* key) {
    const std::optional<std::string> answer = platform::appkit::NextAnswer(key);
    if (!answer)
        return std::nullopt;
    // An unreadable answer is reported and treated as no answer, so the dialog still answers OK
    // with its defaults.
    Result<std::vector<SettingsEntry>> entries = ParseSettingsText(*answer);
    if (!entries) {
        Report(key, "\"" + *answer + "\" cannot be read");
        return std::nullopt;
    }
    return std::move(*entries);
}

} // namespace

// A non-empty type narrows the list to effects of exactly that type, so a type that is not offered
// gives an empty list.
std::vector<const EffectDefinition*> OfferedEffects(FourCC type) {
    std::vector<const EffectDefinition*> offered;
    for (const EffectDefinition& effect : Effects())
        if ((effect.sources == 1 || effect.minorClass == kCompositeClass) &&
            (type.empty() || effect.type == type))
            offered.push_back(&effect);
    return offered;
}

EffectChoice ChooseVideoEffect(FourCC type) {
    const std::vector<const EffectDefinition*> offered = OfferedEffects(type);
    if (offered.empty())
        return {EffectChoice::kNothingOffered, {}};
    // These defaults stand when there is no answer, or when the answer names an effect that is not
    // offered.
    EffectSettings settings = DefaultEffectSettings(*offered.front());
    if (std::optional<std::vector<SettingsEntry>> answer = NextAnswerEntries("effect")) {
        if (IsCancel(*answer))
            return {EffectChoice::kCancelled, {}};
        size_t first = 0;
        // A leading entry without a value names the effect: "blur sigma=3" gives the entries blur
        // and sigma=3. The name is used up (first = 1) even when nothing matches it, so it is
        // never applied as a parameter.
        if (!answer->empty() && (*answer)[0].value.empty()) {
            // FromText can fail on a key that is not a valid type; named is then empty, nothing
            // matches and the key is reported.
            const std::optional<FourCC> named = FourCC::FromText((*answer)[0].key);
            auto chosen = std::find_if(offered.begin(), offered.end(),
                                       [&](const EffectDefinition* e) { return named && e->type == *named; });
            if (chosen != offered.end())
                settings = DefaultEffectSettings(**chosen);
            else
                Report("effect", "\"" + (*answer)[0].key + "\" is not an effect offered");
            first = 1;
        }
        // A rejected parameter is reported and skipped, and the effect keeps that parameter's
        // value from before.
        for (size_t i = first; i < answer->size(); ++i)
            if (Status s = SetEffectParameter(settings, (*answer)[i].key, (*answer)[i].value); !s.ok())
                Report("effect", s.message());
    }
    // Every answer other than a cancel ends here as kChosen, even one whose entries were all
    // rejected.
    return {EffectChoice::kChosen, EffectDescriptionText(settings)};
}

Result<std::string> RunExportSettingsDialog(FourCC type) {
    const ImageFormat* exporter = FindExporter(type);
    if (exporter == nullptr)
        return Status(err::kBadComponentType, "Could not find QT exporter for specified image type");
    const ImageCodec& codec = *exporter->codec;
    // The settings the dialog shows, in order, each with the check of an answer.
    struct Setting {
        std::string key;
        double value;
        bool (*accepts)(const ImageCodec&, double);
    };
    std::vector<Setting> settings;
    // Depth defaults to the codec's first listed depth, or 24 when none are listed. With an empty
    // list no answered depth passes the check.
    settings.push_back({"depth", double(codec.depths.empty() ? 24 : codec.depths.front()),
                        [](const ImageCodec& c, double v) {
                            return std::find(c.depths.begin(), c.depths.end(), v) != c.depths.end();
                        }});
    if (codec.hasQuality)
        settings.push_back({"quality", double(kHighQuality), [](const ImageCodec&, double v) {
                                // Quality must be a whole number from kMinQuality to
                                // kLosslessQuality.
                                return v >= kMinQuality && v <= kLosslessQuality && v == int(v);
                            }});
    auto flag = [](const ImageCodec&, double v) { return v == 0 || v == 1; };
    if (codec.hasInterlace)
        settings.push_back({"interlace", 0, flag});
    if (codec.hasPackBits)
        settings.push_back({"packbits", 0, flag});
    auto resolution = [](const ImageCodec&, double v) { return v > 0 && v <= 65535; };
    settings.push_back({"hres", 72, resolution});
    settings.push_back({"vres", 72, resolution});

    // No answer or a cancel leaves every default in place; the settings text is returned either
    // way.
    if (std::optional<std::vector<SettingsEntry>> answer = NextAnswerEntries("image-export");
        answer && !IsCancel(*answer)) {
        for (const SettingsEntry& entry : *answer) {
            auto setting = std::find_if(settings.begin(), settings.end(),
                                        [&](const Setting& s) { return s.key == entry.key; });
            double value = 0;
            // An entry is rejected when its key is not a setting of this codec (such as quality
            // for a codec without it), its value is not a number, or the setting's check fails.
            // Later entries still apply.
            if (setting == settings.end() || !ParseNumber(entry.value, value) ||
                !setting->accepts(codec, value))
                Report("image-export",
                       "\"" + entry.key + "=" + entry.value + "\" is not a setting of this exporter");
            else
                setting->value = value;
        }
    }
    // The text starts with the type and then lists the settings in the order they were added, e.g.
    // "type=PNGf\rdepth=8\rinterlace=1\rhres=72\rvres=72\r".
    std::string text = "type=" + exporter->type.Text() + "\r";
    for (const Setting& s : settings)
        text += s.key + "=" + FormatNumber(s.value) + "\r";
    return text;
}

} // namespace vell::images
