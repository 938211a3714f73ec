// Evaluation of calculations in the host's syntax (calc_syntax.h) against the registry of external
// functions and script steps (registry.h), shared by the expression environment's Evaluate and by the
// substitute host program.
//
// Besides the registered functions, calculations know these built-ins (names in any case):
//   File ( path )       a container holding the file embedded: its data stream, "FNAM" and, for PNG,
//                       GIF and JPEG, "SIZE"
//   FileRef ( path )    a container holding the file by reference (no streams, the reference text)
//   Perform ( step ; target ; p1 ; ... )  runs a registered script step; a $variable as target
//                       receives the step's result, which is also the value of the call
//   Get ( name )        WindowZoomLevel, TextRulerVisible, StatusAreaState, WindowContentHeight,
//                       WindowContentWidth, LayoutViewState, FilePath, from the context's HostSettings
//   Length ( text ), GetAsNumber ( value )
// A failed calculation answers one of the calculation errors of host_errors.h, or the non-zero answer
// of a handler, with a message for a person.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostapi/registry.h"
#include "hostapi/types.h"

namespace hostapi {

// A value of a calculation: a host data object, shared between variables and the calculation.
using DataValue = std::shared_ptr<HostData>;

// What the host answers to Get ( ... ): the document window and file the calculation runs in.
struct HostSettings {
    int zoom = 100;
    bool zoomStar = false; // the zoom answer carries "*" (a zoom the host shows as e.g. "100*")
    bool textRulerVisible = false;
    bool statusAreaVisible = false;
    bool layoutMode = false; // Get ( LayoutViewState ) 1 instead of 0 (browse)
    int contentWidth = 800;
    int contentHeight = 600;
    std::string filePath; // Get ( FilePath )
};

// "file:/" + the boot volume's name + the current folder + "/Untitled.fmp12": the file path of a session
// without a file.
HOSTAPI_EXPORT std::string DefaultFilePath();

// The state a session's calculations share: its $variables and its settings.
class HOSTAPI_EXPORT CalcContext {
public:
    CalcContext();

    HostSettings settings;

    DataValue Variable(const std::string& name) const; // null when never assigned
    void SetVariable(const std::string& name, DataValue value);
    uint64_t SessionId() const { return sessionId_; }

private:
    std::map<std::string, DataValue> variables_;
    uint64_t sessionId_;
};

struct Evaluation {
    int16_t code = 0;    // 0, a calculation error of host_errors.h, or a handler's non-zero answer
    std::string message; // for a failure: what went wrong
    DataValue value;     // the result; after a handler's failure, what the handler had set

    bool ok() const { return code == 0; }
};

// Lets calculations in `env` use `context` (its variables and settings); null detaches. An environment
// without a context evaluates with default settings and no variables.
HOSTAPI_EXPORT void AttachContext(HostExprEnv* env, CalcContext* context);
HOSTAPI_EXPORT CalcContext* ContextOf(const HostExprEnv* env);

// Evaluates a calculation (UTF-8) in an environment made by FM_ExprEnv_Constructor1.
HOSTAPI_EXPORT Evaluation Evaluate(std::string_view text, const HostExprEnv* env);

// Calls a registered function's handler with these values, without checking their count against the
// registered limits. Fails with kCalcUnknownFunction when no function has that name.
HOSTAPI_EXPORT Evaluation CallFunction(std::string_view name, std::span<const DataValue> values,
                                       const HostExprEnv* env);

// A new, empty data object.
HOSTAPI_EXPORT DataValue NewDataValue();
// Copies a value into an existing data object (the result of an operation).
HOSTAPI_EXPORT void CopyDataValue(const HostData* source, HostData* destination);

} // namespace hostapi
