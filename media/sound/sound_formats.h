// Converting sounds to other file formats through the exporters: the list of exporters that write sound,
// an exporter's settings dialog (answered by the responder: the answer file's "export-settings" key;
// "cancel" cancels, anything else or no answer confirms the current settings), and the conversion.
#pragma once

#include <optional>
#include <string>

#include "media/framework/exporters.h"
#include "media/framework/movie.h"

namespace vell::sound {

// One line per exporter that writes sound, joined by CR: "%8.8X|cccc|name|information" (a character
// below 32 or "|" in the code shown as a blank, "|" in the texts as a blank).
std::string SoundOutputFormatsList();

// The exporter of a format code (4 characters or 8 hex digits): -50 for a malformed code, -2005 when no
// exporter has that subtype.
Result<const media::Exporter*> ExporterForFormatText(const std::string& formatText);

// Runs the exporter's settings dialog for the sound and answers the settings (-128 when cancelled).
Result<media::ExportSettings> RunExportSettingsDialog(const media::Exporter& exporter,
                                                      const media::Movie& sound);

// The settings text "<hex>...</hex>" that the dialog of the format's exporter gives for the chime notes.
Result<std::string> SoundFormatDialog(const std::string& formatText);

// Writes the sound to `destination` in the format; with a settings text its settings, else the dialog's.
// The destination is replaced only once the new file is complete. Answers the written file's path.
Result<std::string> ConvertSound(const media::Movie& sound, const std::string& destination,
                                 const std::string& formatText,
                                 const std::optional<std::string>& settingsText);

} // namespace vell::sound
