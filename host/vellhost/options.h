// The command line of vellhost.
#pragma once

#include "platform/appkit/event_loop.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellhost {

// A command line that cannot be used; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WindowOptions {
    // The document window's frame on screen (origin bottom left, y growing upwards).
    int x = 100;
    int y = 100;
    int width = 800;
    int height = 600;
    // The last click, in points from the window content's top-left corner.
    int clickH = 0;
    int clickV = 0;
    // The document's scroll offset; absent: the document does not scroll.
    std::optional<std::pair<int, int>> scroll;
    // --show-window: a real window on the system's display at the frame's place, with the cursor on the
    // click (for a plug-in that measures the system's windows rather than the window model).
    bool shown = false;
};

struct Options {
    std::optional<std::string> expression; // -e
    std::optional<std::string> scriptFile; // --script
    std::optional<std::string> outputFile; // -o
    std::optional<std::string> bundle;     // --bundle; absent: next to the program
    int16_t apiVersion = 57;
    std::optional<std::string> hostVersion = "Pro 16.0.1"; // null with --no-host-version
    std::vector<int16_t> refusedFunctions;
    std::vector<int16_t> refusedSteps;
    std::optional<std::string> filePath; // absent: the default of the session
    int zoom = 100;
    bool zoomStar = false;
    bool textRuler = false;
    bool statusArea = false;
    bool layoutMode = false;
    WindowOptions window;
    std::optional<std::string> answersFile;
    std::vector<vell::platform::appkit::ScriptedInput> input; // the user's input in modal waits, in order
    bool failOnError = false; // an answer "$code:message" with a code other than 0 fails the run
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& arguments);

extern const char* const kUsage;

// What --version prints: the program's version and the host it stands in for.
std::string VersionText();

} // namespace vellhost
