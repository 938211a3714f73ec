// Registration of the external functions and script steps with the host, under the plug-in id "KV70",
// and their unregistration at shut-down. The lists themselves are generated from core/functions.txt,
// with the handlers of the build.
#pragma once

#include "hostapi/types.h"

#include <cstdint>
#include <span>

namespace vell::plugin {

// Function ids 1 to 28: name and prototype from the strings table (String200 + id).
struct LocalizedFunctionEntry {
    int16_t id;
    int16_t minArgs;
    int16_t maxArgs;
    uint32_t flags;
    ExternalFunctionHandler handler;
};

struct LiteralFunctionEntry {
    int16_t id;
    const char16_t* name;
    const char16_t* prototype;
    int16_t minArgs;
    int16_t maxArgs;
    uint32_t flags;
    ExternalFunctionHandler handler;
};

struct StepEntry {
    int16_t id;
    const char16_t* name;
    const char16_t* definition;
    int descriptionId;
    ExternalFunctionHandler handler;
};

// The ids the host accepted, in registration order.
struct RegisteredIdTable {
    int16_t count = 0;
    int16_t ids[100] = {};
};

inline constexpr uint32_t kStepFlags = 110;

// The lists registered at Init, in their order: the localized functions (1 to 28), the literal ones
// before the file functions, the file functions, the script steps, and the literal ones after them.
struct RegistrationLists {
    std::span<const LocalizedFunctionEntry> localized;
    std::span<const LiteralFunctionEntry> beforeFiles;
    std::span<const LiteralFunctionEntry> files;
    std::span<const StepEntry> steps;
    std::span<const LiteralFunctionEntry> afterSteps;
};
// The lists of this build: how a function that runs in the agent is registered is the build's choice
// (the forwarding handler, or the body itself).
const RegistrationLists& FunctionLists();

bool RegisterLocalizedFunctions();
int16_t RegisterLocalizedFunction(int16_t id, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                  ExternalFunctionHandler handler);
bool RegisterFunctions();
void RegisterFileFunctions();
int16_t RegisterFunction(int16_t id, const char16_t* name, const char16_t* prototype, int16_t minArgs,
                         int16_t maxArgs, uint32_t flags, ExternalFunctionHandler handler);
int16_t RegisterStep(int16_t id, const char16_t* name, const char16_t* definition, int descriptionId,
                     uint32_t flags, ExternalFunctionHandler handler);

void UnregisterFunction(int16_t id);
void UnregisterFunctions();
void UnregisterLocalizedFunctions();
void UnregisterSteps();

} // namespace vell::plugin
