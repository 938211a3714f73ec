// The shared part of the mouse position: the host's calculations about its window and the handler of
// Vell_GetMouseUp. The window system's geometry is the platform's (mouse_position_posix.cpp,
// core/mouse/mouse_position_windows.cpp).
#include "core/mouse/mouse_position.h"

#include "core/handlers/call_record.h"
#include "core/handlers/handler_bodies.h"
#include "core/texts/safe_strings.h"
#include "hostapi/host.h"
#include "hostapi/host_exprenv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vell {
namespace {

// The answer of a calculation in the host's current environment, or nothing when it fails.
std::optional<std::string> EvaluateInCurrentEnvironment(std::u16string_view calculation, size_t maxBytes) {
    const ExternCallRecord* record = CurrentCallRecord();
    if (record == nullptr || record->currentEnvCallback == nullptr)
        return std::nullopt;
    host::ExprEnv env;
    if (record->currentEnvCallback(env.get()) != 0)
        return std::nullopt;
    host::Data answer;
    if (env.Evaluate(host::Text(calculation), answer) != 0)
        return std::nullopt;
    std::string text = answer.GetAsText().ToUTF8();
    text.resize(Utf8PrefixLength(text.c_str(), text.size(), maxBytes));
    return text;
}

} // namespace

int EvaluateIntegerCalc(std::u16string_view calculation, int defaultValue) {
    std::optional<std::string> answer = EvaluateInCurrentEnvironment(calculation, 100);
    if (!answer)
        return defaultValue;
    long value = std::strtol(answer->c_str(), nullptr, 10);
    return static_cast<int>(
        std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ZoomLevel GetWindowZoomLevel() {
    std::optional<std::string> answer = EvaluateInCurrentEnvironment(u"Get(WindowZoomLevel)", 100);
    if (!answer)
        return {};
    ZoomLevel zoom;
    zoom.percent = static_cast<int>(std::clamp<long>(std::strtol(answer->c_str(), nullptr, 10), 0, 100000));
    zoom.starred = answer->find('*') != std::string::npos;
    return zoom;
}

int IsTextRulerVisible() {
    return EvaluateIntegerCalc(u"Get(TextRulerVisible)", 0);
}

int GetStatusAreaState() {
    return EvaluateIntegerCalc(u"Get(StatusAreaState)", 0);
}

int GetWindowContentHeight() {
    return EvaluateIntegerCalc(u"Get(WindowContentHeight)", -1);
}

int GetWindowContentWidth() {
    return EvaluateIntegerCalc(u"Get(WindowContentWidth)", -1);
}

int GetLayoutViewState() {
    return EvaluateIntegerCalc(u"Get(LayoutViewState)", -1);
}

std::optional<std::string> GetFilePath() {
    return EvaluateInCurrentEnvironment(u"Get(FilePath)", 4096);
}

// The points of the last click, kept in the globals record: "left|top|right|bottom".
ResultAnswer<std::string> handlers::work::Vell_GetMouseUp() {
    VELLARIONGLOBALS& globals = *SharedGlobals();
    GetMouseUpPoints(globals.mouseTopLeft, globals.mouseBottomRight);
    char text[300];
    (void)SafeStrPrintf(text, sizeof text, "%d|%d|%d|%d", globals.mouseTopLeft.h, globals.mouseTopLeft.v,
                        globals.mouseBottomRight.h, globals.mouseBottomRight.v);
    return std::string(text);
}
} // namespace vell
