// The responder: answers every modal question (alerts, file and folder choosers, other dialogs) without
// a person, from an answer file, so that nothing ever waits for someone to click.
//
// The answer file is named by the environment variable VELLARION_ANSWERS. It is UTF-8 text with one
// answer per line, "key = value"; blanks around key and value are dropped, and blank lines and lines
// starting with "#" are ignored. The keys:
//   alert = 2              an alert presses its button 2 (1 is the first) ...
//   alert = Cancel         ... or the button with that title
//   choose-file = /path    a file chooser picks this file
//   choose-folder = /path  a folder chooser picks this folder
//   <other key> = value    the answer to whoever asks for that key (NextAnswer)
// Each question takes the next unused answer of its key, in the order of the file. Without an answer
// (none left, no file, an empty value), a chooser cancels and an alert presses its first button, as it
// does when the answer names none of its buttons. The file is read when the first question is asked,
// and again whenever VELLARION_ANSWERS names another file; lines that are not "key = value" are
// reported on the standard error stream and skipped. Files above 1 MiB are not read.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform::appkit {

enum class AlertStyle { Critical, Informational, Warning };

struct Alert {
    AlertStyle style = AlertStyle::Informational;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons; // in order; an alert without buttons shows one "OK" button
};

// Runs the alert modally: answers the number of the button pressed, 1 for the first.
PLATFORM_EXPORT int RunModalAlert(const Alert& alert);

// The path a chooser picks; none when it is cancelled.
PLATFORM_EXPORT std::optional<std::string> ChooseFile();
PLATFORM_EXPORT std::optional<std::string> ChooseFolder();

// The next unused answer of a key; none when there is none left (an empty value counts as none).
PLATFORM_EXPORT std::optional<std::string> NextAnswer(std::string_view key);

// Forgets the answers read so far; the file is read again at the next question.
PLATFORM_EXPORT void ReloadAnswers();

} // namespace vell::platform::appkit
