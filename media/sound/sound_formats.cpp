/*
 * Connects sounds to the framework's exporters. It lists the exporters that handle sound, resolves
 * a format code to one exporter, and runs that exporter's settings dialog, whose outcome comes
 * from the responder's "export-settings" answer. It also turns the settings into hex text and
 * converts a sound to a destination file. ConvertSound needs its steps in order: settings text,
 * then the empty check, then the exporter, then the dialog if no settings were given, then export,
 * then a reopen of the written file.
 */
#include "media/sound/sound_formats.h"

#include <algorithm>
#include <cctype>

#include "media/framework/importers.h"
#include "media/framework/settings_text.h"
#include "media/sound/step_status.h"
#include "media/sound/tone.h"
#include "platform/appkit/responder.h"

namespace vell::sound {
namespace {

// The trailing blank is part of the phrase removed; sizeof minus 1 drops the terminating NUL from
// the length erased.
constexpr char kCutFromInformation[] = "a QuickTime Movie ";
// The chime the dialogs play: 10922/65536 s per note, 44100 Hz, sine, 16-bit, one channel.
constexpr int32_t kChimeNoteDuration = 10922;
constexpr uint16_t kChimeFlags = kWaveSine | kTone16Bit;

// '|' separates the fields of each list line, so it cannot appear inside a field.
std::string PipesToBlanks(std::string text) {
    std::replace(text.begin(), text.end(), '|', ' ');
    return text;
}

} // namespace

std::string SoundOutputFormatsList() {
    std::string list;
    for (const media::Exporter* exporter : media::Exporters()) {
        // Only exporters whose media types include sound are listed.
        if (std::find(exporter->mediaTypes.begin(), exporter->mediaTypes.end(), media::kSoundMediaType) ==
            exporter->mediaTypes.end())
            continue;
        // Nine bytes hold the eight hex digits of %08X plus the NUL; the test expects the subtype
        // WAVE as 57415645.
        char code[9];
        std::snprintf(code, sizeof code, "%08X", exporter->subtype.value());
        std::string characters = exporter->subtype.Text();
        for (char& c : characters) {
            // The cast to unsigned char keeps bytes of 128 and above from comparing as negative,
            // so only control characters and '|' are blanked.
            if (static_cast<unsigned char>(c) < 32 || c == '|')
                c = ' ';
        }
        std::string information = exporter->info;
        if (const size_t at = information.find(kCutFromInformation); at != std::string::npos)
            information.erase(at, sizeof kCutFromInformation - 1);
        // CR goes only between entries, so the list has no trailing CR and an empty list stays
        // empty.
        if (!list.empty())
            list += '\r';
        list += std::string(code) + "|" + characters + "|" + PipesToBlanks(exporter->name) + "|" +
                PipesToBlanks(information);
    }
    return list;
}

Result<const media::Exporter*> ExporterForFormatText(const std::string& formatText) {
    // A code that does not parse gives kParamError before any lookup. A parsed code that no sound
    // exporter has gives kBadComponentType.
    Result<FourCC> code = media::ParseFormatCode(formatText);
    if (!code)
        return Status(err::kParamError, "Wrong output format.");
    const media::Exporter* exporter = media::FindExporter(*code, FourCC("soun"));
    if (!exporter)
        return Status(err::kBadComponentType, "Export component not found.");
    return exporter;
}

Result<media::ExportSettings> RunExportSettingsDialog(const media::Exporter& exporter,
                                                      const media::Movie& sound) {
    (void)sound; // the dialog would play it
    // The answer is compared case-insensitively, so "Cancel" also cancels. A missing answer or any
    // other text takes the exporter's default settings.
    std::optional<std::string> answer = platform::appkit::NextAnswer("export-settings");
    if (answer) {
        std::string lower = *answer;
        // Each char goes through unsigned char before tolower, which is undefined for negative
        // values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower == "cancel")
            return Status(err::kUserCanceled);
    }
    return exporter.DefaultSettings();
}

Result<std::string> SoundFormatDialog(const std::string& formatText) {
    Result<const media::Exporter*> exporter = ExporterForFormatText(formatText);
    if (!exporter)
        return exporter.status();
    // 44100u << 16 is 2890137600, which is 44100 Hz in 16.16. The u keeps the shift unsigned,
    // because the value is above INT32_MAX.
    Result<media::Movie> chime = CreateChimeMovie(kChimeNoteDuration, 44100u << 16, kChimeFlags, false);
    if (!chime)
        return StepFailed(chime.status(), "Could not get settings as hex.");
    // The chime only feeds the dialog; no sound file is written here.
    Result<media::ExportSettings> settings = RunExportSettingsDialog(**exporter, *chime);
    if (!settings)
        return StepFailed(settings.status(), "Could not get settings as hex.");
    // The chosen settings are turned into atoms and then into the hex text. A failure at the
    // chime, the dialog or this step gets the same message over its own status.
    Result<std::string> text = media::MakeSettingsText(settings->ToAtoms());
    if (!text)
        return StepFailed(text.status(), "Could not get settings as hex.");
    return text;
}

Result<std::string> ConvertSound(const media::Movie& sound, const std::string& destination,
                                 const std::string& formatText,
                                 const std::optional<std::string>& settingsText) {
    std::optional<media::ExportSettings> stored;
    if (settingsText) {
        // ReadSettingsText and FromAtoms failures both come out under "Could not resolve hex.".
        // This happens before the sound, the exporter or the destination is looked at, so a
        // malformed text never writes anything.
        Result<media::Bytes> atoms = media::ReadSettingsText(*settingsText);
        Result<media::ExportSettings> settings =
            atoms ? media::ExportSettings::FromAtoms(*atoms) : Result<media::ExportSettings>(atoms.status());
        if (!settings)
            return StepFailed(settings.status(), "Could not resolve hex.");
        stored = *settings;
    }
    const char* failed = "Could not convert sound to the desired format.";
    // A sound without samples would make a file without sound (or one no reader opens) in the place of
    // the destination: nothing is written.
    if (sound.Duration() <= 0)
        return StepFailed(Status(err::kInvalidDuration, "The sound is empty."), failed);
    Result<const media::Exporter*> exporter = ExporterForFormatText(formatText);
    if (!exporter)
        return StepFailed(exporter.status(), failed);
    // The dialog is asked only when no settings text was given. A stored text converts even when
    // the responder would cancel.
    if (!stored) {
        Result<media::ExportSettings> chosen = RunExportSettingsDialog(**exporter, sound);
        if (!chosen)
            return StepFailed(chosen.status(), failed);
        stored = *chosen;
    }
    if (Status written = (*exporter)->Export(sound, destination, *stored); !written)
        return StepFailed(written, failed);
    // The written file must open again with the framework's reader, otherwise the conversion is
    // reported as failed. On success the destination string is answered as given.
    if (Result<media::Movie> opened = media::OpenMovieFile(destination); !opened)
        return StepFailed(opened.status(), failed);
    return destination;
}

} // namespace vell::sound
