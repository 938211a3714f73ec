#include "plugin/plugin_entry.h"

#include "core/handlers/call_record.h"
#include "core/handlers/result_text.h"
#include "core/identity/host_version.h"
#include "core/identity/plugin_strings.h"
#include "core/shared/globals.h"
#include "core/texts/safe_strings.h"
#include "core/texts/text_converters.h"
#include "plugin/registration.h"
#include "plugin/wiring.h"

#include <cstring>
#include <exception>
#include <string>

namespace vell::plugin {
namespace {

bool gInitialised = false;

constexpr size_t kVersionTextSize = 30;

// The plug-in API version of the host whose calls the media engine serves. The agent's own call record
// carries a fixed version of its own; the plug-in that forwards the calls hands the host's to it in the
// globals record they share (the agent's engine takes it from there).
void HandOverHostApiVersion(int16_t apiVersion) {
    if (VELLARIONGLOBALS* globals = SharedGlobals(); globals != nullptr && FunctionsRegisterWithHost())
        globals->hostApiVersion = uint8_t(apiVersion);
}

int64_t Init(const ExternCallRecord& record) {
    char versionText[kVersionTextSize];
    UnicodeToCString(reinterpret_cast<const char16_t*>(record.pointerParam), sizeof versionText, versionText);
    if (record.apiVersion < 50 || record.apiVersion > 255)
        return -1;
    if (!StartFunctionBodies())
        return -1;
    HandOverHostApiVersion(record.apiVersion);
    if (!CheckHostVersion(record.apiVersion, versionText)) {
        ShutdownCleanup();
        StopFunctionBodies();
        return -2;
    }
    if (!StartOwnMediaEngine(record.apiVersion)) {
        ShutdownCleanup();
        StopFunctionBodies();
        return -2;
    }
    if (FunctionsRegisterWithHost()) {
        if (!RegisterLocalizedFunctions()) {
            ShutdownCleanup();
            StopOwnMediaEngine();
            StopFunctionBodies();
            return -2;
        }
        RegisterFunctions();
    }
    gInitialised = true;
    return kPluginApiVersion;
}

void Idle(const ExternCallRecord& record) {
    if (!gInitialised)
        return;
    // Both idle hooks (level 0 and the other levels) have nothing to do.
    (void)record.byteParam;
}

void Shutdown() {
    gInitialised = false;
    if (FunctionsRegisterWithHost()) {
        UnregisterFunctions();
        UnregisterSteps();
        UnregisterLocalizedFunctions();
    }
    ShutdownCleanup();
    StopOwnMediaEngine();
    StopFunctionBodies();
}

// Copies a terminated UTF-16 text into the host's buffer, bounded by its size.
void WriteToHostBuffer(const ExternCallRecord& record, const char16_t* text) {
    auto* buffer = reinterpret_cast<char16_t*>(record.result);
    if (buffer != nullptr && record.sizeParam > 0)
        (void)SafeWStrCopy(buffer, record.sizeParam, text);
}

void GetString(const ExternCallRecord& record) {
    auto* buffer = reinterpret_cast<char16_t*>(record.result);
    switch (record.byteParam) {
    case 128:
        GetLocalizedString(buffer, record.sizeParam, 128);
        break;
    case 129:
        GetLocalizedString(buffer, record.sizeParam, 131);
        break;
    case 131:
        WriteToHostBuffer(record, kPluginOptions);
        break;
    case 132:
        if (std::optional<std::u16string> help =
                UTF8ToUTF16(GetPluginString(132), std::strlen(GetPluginString(132))))
            WriteToHostBuffer(record, help->c_str());
        break;
    default:
        break;
    }
}

void Dispatch(ExternCallRecord& record) {
    switch (record.request) {
    case kHostRequestInit:
        record.result = Init(record);
        break;
    case kHostRequestIdle:
        Idle(record);
        break;
    case kHostRequestShutdown:
        Shutdown();
        break;
    case kHostRequestDoAppPreferences:
        break;
    case kHostRequestGetString:
        GetString(record);
        break;
    default:
        break;
    }
}

} // namespace

} // namespace vell::plugin

// Nothing may unwind into the host: a request that throws is answered as a failure (Init: -1).
extern "C" void FMExternCallProc(ExternCallRecord* record) {
    if (record == nullptr)
        return;
    vell::SetCurrentCallRecord(record);
    try {
        vell::plugin::Dispatch(*record);
    } catch (...) {
        if (record->request != kHostRequestInit)
            return;
        record->result = -1;
        try {
            vell::plugin::Shutdown(); // undoes whatever the failed Init had done
        } catch (...) {
        }
    }
}
