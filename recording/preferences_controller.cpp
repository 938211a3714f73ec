/*
 * Holds the process's one dialog-controller maker and forwards creation to it. Until a maker is
 * set, and whenever null is set, a fallback fills the slot that nulls *out and answers
 * err::kComNotImplemented.
 */
#include "recording/preferences_controller.h"

#include <utility>

namespace vell::recording {
namespace {

int32_t NoController(ICoreAudioRecordingPreferencesController** out) {
    *out = nullptr;
    return err::kComNotImplemented;
}

PreferencesControllerMaker g_maker = NoController;

} // namespace

PreferencesControllerMaker SetPreferencesControllerMaker(PreferencesControllerMaker maker) {
    return std::exchange(g_maker, maker != nullptr ? maker : NoController);
}

int32_t CreateRecordingPreferencesController(ICoreAudioRecordingPreferencesController** out) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    return g_maker(out);
}

} // namespace vell::recording
