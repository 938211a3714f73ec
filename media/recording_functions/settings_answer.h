// The answers of the headless recording settings dialogs. There is no person at the dialog: each
// showing takes the next answer of the key "recording-settings" from the responder's answer file
// (platform/appkit/responder.h), and a choice the dialog cannot take beeps and takes the answer after
// it; with no answer left the dialog is cancelled. An answer is
//   cancel                                  the Cancel button
//   ok                                      OK with the choices shown
//   type=AIFF; rate=22050; channels=1; ...  these choices, then OK
// with the choices device (a UID or a name), type and format (four characters or a name shown in the
// menu), channels (1, 2, mono or stereo), rate (Hz) and bits (8, 16, 24 or 32).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell::recording::functions {

inline constexpr std::string_view kSettingsAnswerKey = "recording-settings";

struct SettingsAnswer {
    bool cancel = false;
    std::optional<std::string> device;
    std::optional<std::string> fileType;
    std::optional<std::string> format;
    std::optional<uint32_t> channels;
    std::optional<uint32_t> rate;
    std::optional<uint32_t> bits;
};

// None for a text that is no answer (a choice it does not know, a value that does not read).
std::optional<SettingsAnswer> ParseSettingsAnswer(std::string_view text);

// Shows a settings dialog: offers each answer that reads to `take` until it takes one (true); an answer
// that does not read, or that `take` refuses, beeps and the next one is offered. False when the dialog
// is cancelled (a cancel answer, or no answer left).
bool RunSettingsDialog(const std::function<bool(const SettingsAnswer&)>& take);

// Whether a menu item of a four-character code and a name is the one an answer names: by its code
// (blanks at its end may be left out) or by its name.
bool NamesItem(std::string_view answer, std::string_view code, std::string_view name);

} // namespace vell::recording::functions
