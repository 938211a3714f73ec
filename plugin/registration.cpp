/*
 * Registers the plug-in's external functions and script steps with the host under one plug-in id,
 * and unregisters them at shut-down. The localized functions take their prototype and description
 * from the strings table and are registered as one all-or-nothing list. The literal functions and
 * the steps are registered one at a time, and each id the host accepts is kept in a table. At
 * shut-down those tables are walked backwards, and then the localized ids are unregistered by a
 * fixed range. Descriptions are registered from host API version 56 on, and steps from 57 on.
 */
#include "plugin/registration.h"

#include "core/handlers/call_record.h"
#include "core/handlers/handlers.h"
#include "core/identity/plugin_strings.h"
#include "files/paths/default_folder.h"
#include "hostapi/host.h"
#include "hostapi/host_exprenv.h"
#include "plugin/handler_guard.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

namespace vell::plugin {
namespace {

// Ids the host accepted for literal functions and for steps. UnregisterRecorded pops them from the
// end, so each table is emptied in the reverse of registration order.
RegisteredIdTable gFunctionIds;
RegisteredIdTable gStepIds;

// Buffer sizes, in UTF-16 units, handed to the strings-table lookup for prototypes and
// descriptions.
constexpr uint32_t kPrototypeUnits = 1024;
constexpr uint32_t kDescriptionUnits = 512;

host::QuadChar PluginId() {
    return host::QuadChar(FourCC("KV70"));
}

// Keeps at most as many ids as the table has slots (100); beyond that the id is not kept.
void Record(RegisteredIdTable& table, int16_t id) {
    if (table.count < static_cast<int16_t>(std::size(table.ids)))
        table.ids[table.count++] = id;
}

// Fills a zero-initialised buffer and trims it at the first terminator, so a lookup that writes
// nothing yields an empty text.
std::u16string Localized(int id, uint32_t units) {
    std::u16string buffer(units, u'\0');
    GetLocalizedString(buffer.data(), units, id);
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return buffer;
}

// Descriptions are registered from API version 56 on, and only when the strings table has one.
std::u16string Description(int id) {
    return HostApiVersion() >= 56 ? Localized(id, kDescriptionUnits) : std::u16string();
}

// An empty description is passed as a null text reference. This is how every registration below
// API version 56 goes out without one.
int16_t RegisterWithHost(int16_t id, const std::u16string& name, const std::u16string& prototype,
                         const std::u16string& description, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                         ExternalFunctionHandler handler) {
    std::optional<host::Text> descriptionText;
    if (!description.empty())
        descriptionText.emplace(description);
    return host::RegisterExternalFunction(PluginId(), id, host::Text(name), host::Text(prototype),
                                          descriptionText ? host::ConstTextRef(descriptionText->get())
                                                          : host::ConstTextRef(nullptr),
                                          minArgs, maxArgs, flags, handler);
}

void RegisterLiteralList(std::span<const LiteralFunctionEntry> entries) {
    for (const LiteralFunctionEntry& e : entries)
        RegisterFunction(e.id, e.name, e.prototype, e.minArgs, e.maxArgs, e.flags, e.handler);
}

// Each id is taken from the end and its slot is zeroed before the host call, so ids leave in
// reverse order. The table ends at count 0 whatever the host answers.
void UnregisterRecorded(RegisteredIdTable& table, int16_t (*unregister)(host::ConstQuadCharRef, int16_t)) {
    host::QuadChar plugin = PluginId();
    while (table.count > 0) {
        int16_t id = table.ids[--table.count];
        table.ids[table.count] = 0;
        unregister(plugin, id);
    }
}

} // namespace

// The prototype comes from string 200 + id and the description from 2000 + id; for id 5 that is
// 205 and 2005. These ids are not recorded, because UnregisterLocalizedFunctions covers them by
// range.
int16_t RegisterLocalizedFunction(int16_t id, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                  ExternalFunctionHandler handler) {
    std::u16string prototype = Localized(200 + id, kPrototypeUnits);
    // The name is the prototype up to its first '(', so "X( a )" gives "X". A prototype without
    // '(' gives npos, and then the whole prototype becomes the name.
    std::u16string name = prototype.substr(0, prototype.find(u'('));
    return RegisterWithHost(id, name, prototype, Description(2000 + id), minArgs, maxArgs, flags, handler);
}

bool RegisterLocalizedFunctions() {
    std::span<const LocalizedFunctionEntry> localized = FunctionLists().localized;
    for (size_t i = 0; i < localized.size(); ++i) {
        const LocalizedFunctionEntry& e = localized[i];
        // On the first refusal, the entries already registered are unregistered newest first, and
        // the whole list fails. For example, refusing the fifth entry undoes the four before it.
        if (RegisterLocalizedFunction(e.id, e.minArgs, e.maxArgs, e.flags, e.handler) != 0) {
            while (i-- > 0)
                UnregisterFunction(localized[i].id);
            return false;
        }
    }
    return true;
}

int16_t RegisterFunction(int16_t id, const char16_t* name, const char16_t* prototype, int16_t minArgs,
                         int16_t maxArgs, uint32_t flags, ExternalFunctionHandler handler) {
    // A list entry without a handler is skipped and still answers success, with nothing recorded.
    if (handler == nullptr)
        return 0;
    int16_t answer =
        RegisterWithHost(id, name, prototype, Description(2000 + id), minArgs, maxArgs, flags, handler);
    // Only accepted ids are recorded, so a refused function is never unregistered at shut-down.
    if (answer == 0)
        Record(gFunctionIds, id);
    return answer;
}

int16_t RegisterStep(int16_t id, const char16_t* name, const char16_t* definition, int descriptionId,
                     uint32_t flags, ExternalFunctionHandler handler) {
    // Below API version 57, steps are skipped and answer success.
    if (HostApiVersion() < 57)
        return 0;
    int16_t answer =
        host::RegisterScriptStep(PluginId(), id, host::Text(name), host::Text(definition),
                                 host::Text(Localized(descriptionId, kDescriptionUnits)), flags, handler);
    if (answer == 0)
        Record(gStepIds, id);
    return answer;
}

void RegisterFileFunctions() {
    // The default folder is set up before the file functions and steps that follow are registered.
    files::InitializeDefaultFolder();
    RegisterLiteralList(FunctionLists().files);
    for (const StepEntry& step : FunctionLists().steps)
        RegisterStep(step.id, step.name, step.definition, step.descriptionId, kStepFlags, step.handler);
}

// Always answers true. A refusal in these lists only leaves the refused entry out.
bool RegisterFunctions() {
    RegisterLiteralList(FunctionLists().beforeFiles);
    RegisterFileFunctions();
    RegisterLiteralList(FunctionLists().afterSteps);
    return true;
}

void UnregisterFunction(int16_t id) {
    host::UnRegisterExternalFunction(PluginId(), id);
}

void UnregisterFunctions() {
    UnregisterRecorded(gFunctionIds, &host::UnRegisterExternalFunction);
}

// Goes by the fixed range 28 down to 1, skipping 24, rather than by a record of what the host
// accepted.
void UnregisterLocalizedFunctions() {
    for (int16_t id = 28; id >= 1; --id)
        if (id != 24)
            UnregisterFunction(id);
}

// Steps are only registered from version 57 on, so below that the step table has nothing to
// unregister.
void UnregisterSteps() {
    if (HostApiVersion() >= 57)
        UnregisterRecorded(gStepIds, &host::UnRegisterScriptStep);
}

} // namespace vell::plugin
