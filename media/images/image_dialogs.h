// The dialogs of the image functions. Nobody sits at the screen: the responder's answer file answers them
// (platform/appkit/responder.h), one answer per dialog shown:
//     effect = cancel                   the effect dialog is cancelled
//     effect = blur sigma=3             OK with that effect (its type) and settings; the rest keep defaults
//     image-export = depth=8 interlace=1   OK with those export settings
//     image-export = cancel             cancelled
// Without an answer a dialog answers OK with its current settings (the first effect offered, with its
// defaults; the exporter's defaults). Parts of an answer that name nothing offered are reported on the
// standard error stream and left out.
#pragma once

#include "base/fourcc.h"
#include "media/images/effects.h"

#include <string>
#include <vector>

namespace vell::images {

// The effects the dialog offers: those of one image and those of class "comp", only the one of that type
// when a type is given.
std::vector<const EffectDefinition*> OfferedEffects(FourCC type);

struct EffectChoice {
    enum Outcome { kChosen, kCancelled, kNothingOffered } outcome;
    std::string description; // the effect description text when chosen
};

EffectChoice ChooseVideoEffect(FourCC type);

// The settings dialog of the exporter of that type: its settings as text ("type=PNGf\rdepth=24\r..."),
// also when cancelled. -2005 "Could not find QT exporter for specified image type" without an exporter.
Result<std::string> RunExportSettingsDialog(FourCC type);

} // namespace vell::images
