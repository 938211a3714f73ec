/*
 * Turns vellhost's command line into Options and holds its help and version texts. ParseOptions
 * walks the arguments once, left to right, and each flag sets a field. An option that takes a
 * value consumes the next argument; numbers go through ParseNumber, ParseList or ParseId, which
 * throw UsageError naming the option. A later option overrides an earlier one for the same field,
 * except that -e may appear only once. After the walk, --help or --version returns at once;
 * otherwise exactly one of -e and --script must be present.
 */
#include "options.h"

#include <charconv>
#include <limits>

namespace vellhost {

// The text that --help prints. The defaults in its parentheses are written here by hand and are
// not read from Options.
const char* const kUsage =
    "usage: vellhost [options] -e EXPRESSION\n"
    "       vellhost [options] --script FILE\n"
    "\n"
    "Loads the plug-in bundle, sends it Init, evaluates the calculation (or each line of the script:\n"
    "\"$name = expression\" or \"expression\"; blank lines and lines starting with # are skipped), prints\n"
    "the result and sends Shutdown. The script \"-\" is standard input, read a line at a time as it comes.\n"
    "\n"
    "  -o FILE                 write the main stream of a container result to FILE\n"
    "  --fail-on-error         exit with status 3 when an answer is an error result (\"$code:message\",\n"
    "                          code not 0); the script goes on to its end\n"
    "  --bundle DIR            the plug-in bundle folder (default: ../Vellarion.bundle from the program)\n"
    "  --api-version N         the host's plug-in API version (57)\n"
    "  --host-version TEXT     the host's version text (\"Pro 16.0.1\")\n"
    "  --no-host-version       pass no version text at all\n"
    "  --refuse-function ID    refuse the registration of this function id (repeatable)\n"
    "  --refuse-step ID        refuse the registration of this script step id (repeatable)\n"
    "  --file-path TEXT        the answer of Get ( FilePath )\n"
    "  --zoom N                the window's zoom level in percent (100)\n"
    "  --zoom-star             the zoom answer carries \"*\"\n"
    "  --text-ruler            the text ruler is visible\n"
    "  --status-area           the status area is shown\n"
    "  --layout-mode           the window is in layout mode\n"
    "  --window X,Y,W,H        the document window's frame on screen, origin bottom left (100,100,800,600)\n"
    "  --click H,V             the last click, from the content's top-left corner (0,0)\n"
    "  --scroll X,Y            the document's scroll offset (default: not scrolled)\n"
    "  --show-window           show the window on the display too (Windows: its client area at X,Y from\n"
    "                          the screen's top left) and put the cursor on the click\n"
    "  --answers FILE          the answer file for dialogs and panels (sets VELLARION_ANSWERS)\n"
    "  --input EVENT@SECONDS   the user's input in a modal wait, SECONDS after the wait began (repeatable,\n"
    "                          in order): click, right-click, other-click, escape, command-period, period\n"
    "                          or key:C\n"
    "  --version               print vellhost's version and the host it stands in for\n"
    "\n"
    "Exit status: 0 done; 1 the host failed (a calculation it cannot evaluate, a file it cannot read or\n"
    "write, a plug-in it cannot load); 2 the command line is wrong; 3 with --fail-on-error, an answer\n"
    "was an error result.\n";

// Reads the defaults from a fresh Options, so the printed host version and API version follow
// options.h. VELLHOST_VERSION is joined to the literal at compile time, so the build has to define
// it as a string literal.
std::string VersionText() {
    const Options defaults;
    return "vellhost " VELLHOST_VERSION "\nthe host \"" + defaults.hostVersion.value_or("") +
           "\", plug-in API " + std::to_string(defaults.apiVersion) + "\n";
}

namespace {

// Parses the whole text as a decimal integer into long long and checks it against low..high before
// narrowing, so the cast cannot wrap. For int16_t, "40000" fails the range check and "57x" leaves
// characters after the digits. An empty text, or one with a leading space or plus sign, fails
// from_chars, and so does a number beyond long long.
template <typename Number>
Number ParseNumber(const std::string& option, const std::string& text, Number low, Number high) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < low ||
        value > high)
        throw UsageError(option + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    return static_cast<Number>(value);
}

// "a,b,..." with exactly `count` whole numbers.
std::vector<int> ParseList(const std::string& option, const std::string& text, size_t count) {
    std::vector<int> values;
    size_t start = 0;
    // Splits at every comma, so a trailing comma leaves an empty part that ParseNumber rejects
    // ("1,"). Each part must lie within ±1000000. The count is checked only after every part has
    // parsed, so "1,2,3" for four numbers gets the count message.
    for (;;) {
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        values.push_back(ParseNumber<int>(option, part, -1000000, 1000000));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (values.size() != count)
        throw UsageError(option + " expects " + std::to_string(count) +
                         " numbers separated by commas, not \"" + text + "\"");
    return values;
}

// The full int16_t range, -32768 to 32767; --api-version uses it too.
int16_t ParseId(const std::string& option, const std::string& text) {
    return ParseNumber<int16_t>(option, text, std::numeric_limits<int16_t>::min(),
                                std::numeric_limits<int16_t>::max());
}

} // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Advances i past the value, so the loop's ++i moves on to the next option; an option
        // given last with no value throws instead.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw UsageError(option + " expects a value");
            return arguments[++i];
        };
        if (option == "-h" || option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--fail-on-error") {
            options.failOnError = true;
        } else if (option == "-e") {
            // Only -e rejects a repeat. Every other value option keeps its last value, and
            // --refuse-function, --refuse-step and --input append.
            if (options.expression)
                throw UsageError("-e may be given once");
            options.expression = value();
        } else if (option == "--script") {
            options.scriptFile = value();
        } else if (option == "-o") {
            options.outputFile = value();
        } else if (option == "--bundle") {
            options.bundle = value();
        } else if (option == "--api-version") {
            options.apiVersion = ParseId(option, value());
        } else if (option == "--host-version") {
            options.hostVersion = value();
        } else if (option == "--no-host-version") {
            // Order matters: --no-host-version followed by --host-version X ends with X, and the
            // reverse order leaves none.
            options.hostVersion.reset();
        } else if (option == "--refuse-function") {
            options.refusedFunctions.push_back(ParseId(option, value()));
        } else if (option == "--refuse-step") {
            options.refusedSteps.push_back(ParseId(option, value()));
        } else if (option == "--file-path") {
            options.filePath = value();
        } else if (option == "--zoom") {
            options.zoom = ParseNumber<int>(option, value(), 1, 100000);
        } else if (option == "--zoom-star") {
            options.zoomStar = true;
        } else if (option == "--text-ruler") {
            options.textRuler = true;
        } else if (option == "--status-area") {
            options.statusArea = true;
        } else if (option == "--layout-mode") {
            options.layoutMode = true;
        } else if (option == "--window") {
            std::vector<int> frame = ParseList(option, value(), 4);
            // X and Y may be negative, but a zero or negative width or height is refused.
            if (frame[2] <= 0 || frame[3] <= 0)
                throw UsageError("--window expects a positive width and height");
            options.window.x = frame[0];
            options.window.y = frame[1];
            options.window.width = frame[2];
            options.window.height = frame[3];
        } else if (option == "--click") {
            std::vector<int> point = ParseList(option, value(), 2);
            options.window.clickH = point[0];
            options.window.clickV = point[1];
        } else if (option == "--scroll") {
            std::vector<int> offset = ParseList(option, value(), 2);
            // Setting the optional is what marks the document as scrolled; without --scroll it
            // stays empty.
            options.window.scroll = std::pair{offset[0], offset[1]};
        } else if (option == "--show-window") {
            options.window.shown = true;
        } else if (option == "--answers") {
            options.answersFile = value();
        } else if (option == "--input") {
            const std::string& text = value();
            std::optional<vell::platform::appkit::ScriptedInput> input =
                vell::platform::appkit::ParseScriptedInput(text);
            if (!input)
                throw UsageError("--input expects EVENT@SECONDS (click, right-click, other-click, escape, "
                                 "command-period, period or key:C), not \"" +
                                 text + "\"");
            options.input.push_back(*input);
        } else {
            // A bare argument, such as a stray value, also lands here as an unknown option.
            throw UsageError("unknown option \"" + option + "\"");
        }
    }
    // --help and --version skip the check below, so they need neither -e nor --script.
    if (options.help || options.version)
        return options;
    // True when both are given or neither is.
    if (options.expression.has_value() == options.scriptFile.has_value())
        throw UsageError("give either -e EXPRESSION or --script FILE");
    return options;
}

} // namespace vellhost
