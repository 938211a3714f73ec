// A small plug-in for the substitute host's own tests: it answers the host's requests the way a plug-in
// does and registers a few functions and one script step (plug-in id "Tst1") that show what the host
// passed to them.
//
//   Test_Info               "api=<API version> version=<version text or (none)> bundle=<bundle path>"
//   Test_Join ( 1 to 3 )    the parameters' texts joined by "|"
//   Test_Count ( any )      the number of parameters
//   Test_Fail               sets the text "partial" and answers error 77
//   Test_Evaluate ( calc )  evaluates the text in an environment from the current-environment call-back
//   Test_StartScript ( file ; script {; parameter} )  asks the host to start a script
//   Test_Container          a container with the streams "FNAM" (made.bin) and "JPEG" (JPEGDATA)
//   Test_Window             the window model: "<class> key=<index> frame=x,y,w,h mouse=x,y
//                           scroll=<x,y or none> scrollers=<count>"
//   Test_Environment ( name )  the value of an environment variable ("" when unset)
//   step "Test Step"        the target's and the parameters' texts joined by "|"
// Init with an API version below 50 is refused with -1 and registers nothing. GetString 128 answers the
// name "Test Plug-in", bounded by the buffer's size; GetString 131 writes "TstOptions" and its terminator
// whatever the size. Shutdown appends a line "shutdown" to the file that
// the environment variable TESTPLUGIN_SHUTDOWN_FILE names, if any.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "bundle_folder.h"
#include "hostapi/host.h"
#include "hostapi/types.h"
#include "hostapi/utf8_paths.h"
#include "platform/appkit/window_server.h"

namespace {

ExternCallRecord* currentRecord = nullptr;
std::string versionText = "(none)";

struct Function {
    int16_t id;
    const char* name;
    int16_t minArgs;
    int16_t maxArgs;
    ExternalFunctionHandler handler;
};

constexpr int16_t kStepId = 600;

void SetText(HostData* result, const std::string& utf8) {
    host::DataRef data(result);
    data.SetAsText(utf8, host::Locale(kLocaleCurrent));
}

std::string Joined(const HostDataVect* parms) {
    host::ConstDataVectRef parameters(parms);
    std::string joined;
    for (uint32_t i = 0; i < parameters.Size(); ++i)
        joined += (i > 0 ? "|" : "") + parameters.AtAsText(i).ToUTF8();
    return joined;
}

int16_t Info(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    SetText(result, "api=" + std::to_string(currentRecord->apiVersion) + " version=" + versionText +
                        " bundle=" + BundleFolder(currentRecord->pluginBundle));
    return 0;
}

int16_t Join(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    SetText(result, Joined(parms));
    return 0;
}

int16_t Count(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    host::DataRef(result).SetAsNumber(
        host::FixPt(static_cast<int32_t>(host::ConstDataVectRef(parms).Size())));
    return 0;
}

int16_t Fail(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    SetText(result, "partial");
    return 77;
}

int16_t Evaluate(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    HostExprEnv* env = FM_ExprEnv_Constructor1(&err);
    int16_t status = currentRecord->currentEnvCallback(env);
    if (status == 0)
        status = FM_ExprEnv_Evaluate(env, host::ConstDataVectRef(parms).AtAsText(0).get(), result, &err);
    FM_ExprEnv_Delete(env, &err);
    return status;
}

int16_t StartScript(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    host::ConstDataVectRef parameters(parms);
    host::Data parameter;
    if (parameters.Size() > 2)
        parameter.SetAsText(parameters.AtAsText(2), host::Locale(kLocaleCurrent));
    int16_t status = currentRecord->startScriptCallback(parameters.AtAsText(0).get(),
                                                        parameters.AtAsText(1).get(), 0, parameter.get());
    SetText(result, "started " + std::to_string(status));
    return 0;
}

int16_t Container(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    host::BinaryData binary;
    binary.AddFNAMData(host::Text("made.bin"));
    const std::string bytes = "JPEGDATA";
    binary.Add(host::QuadChar("JPEG"), static_cast<uint32_t>(bytes.size()), bytes.data());
    host::DataRef(result).SetBinaryData(binary);
    return 0;
}

std::string Number(double value) {
    return std::to_string(static_cast<long>(value));
}

void CountScrollers(const vell::platform::appkit::View& view, int& count, std::string& scroll) {
    if (view.className == "NSScroller")
        ++count;
    if (view.contentVisibleRect)
        scroll = Number(view.contentVisibleRect->x) + "," + Number(view.contentVisibleRect->y);
    for (const vell::platform::appkit::View& sub : view.subviews)
        CountScrollers(sub, count, scroll);
}

int16_t Window(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    vell::platform::appkit::WindowModel model = vell::platform::appkit::CurrentWindowModel();
    if (model.windows.empty()) {
        SetText(result, "no window");
        return 0;
    }
    const vell::platform::appkit::Window& w = model.windows[0];
    int scrollers = 0;
    std::string scroll = "none";
    CountScrollers(w.contentView, scrollers, scroll);
    SetText(result, w.className + " key=" + (model.keyWindow ? std::to_string(*model.keyWindow) : "none") +
                        " frame=" + Number(w.frame.x) + "," + Number(w.frame.y) + "," +
                        Number(w.frame.width) + "," + Number(w.frame.height) +
                        " mouse=" + Number(model.mouseLocation.x) + "," + Number(model.mouseLocation.y) +
                        " scroll=" + scroll + " scrollers=" + std::to_string(scrollers));
    return 0;
}

int16_t Environment(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::optional<std::string> value =
        vell::GetEnv(host::ConstDataVectRef(parms).AtAsText(0).ToUTF8().c_str());
    SetText(result, value.value_or(""));
    return 0;
}

const std::vector<Function> kFunctions = {
    {1, "Test_Info", 0, 0, Info},
    {2, "Test_Join", 1, 3, Join},
    {3, "Test_Count", 0, -1, Count},
    {4, "Test_Fail", 0, 0, Fail},
    {5, "Test_Evaluate", 1, 1, Evaluate},
    {6, "Test_StartScript", 2, 3, StartScript},
    {7, "Test_Container", 0, 0, Container},
    {8, "Test_Window", 0, 0, Window},
    {9, "Test_Environment", 1, 1, Environment},
};

int64_t Init(ExternCallRecord* record) {
    versionText = "(none)";
    if (record->pointerParam != 0)
        versionText = host::Text(reinterpret_cast<const char16_t*>(record->pointerParam)).ToUTF8();
    if (record->apiVersion < 50)
        return -1;
    host::QuadChar plugin("Tst1");
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    for (const Function& f : kFunctions) {
        host::Text name(f.name);
        FM_ExprEnv_RegisterExternalFunction(plugin.get(), f.id, name.get(), name.get(), f.minArgs, f.maxArgs,
                                            0xFF00, f.handler, &err);
    }
    host::Text step("Test Step");
    host::Text definition("<PluginStep>\n<Parameter Type=\"target\" Label=\"Result\"/>\n</PluginStep>");
    FM_ExprEnv_RegisterScriptStep(plugin.get(), kStepId, step.get(), definition.get(), nullptr, 110, Join,
                                  &err);
    return 57;
}

void Shutdown() {
    host::QuadChar plugin("Tst1");
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    for (const Function& f : kFunctions)
        FM_ExprEnv_UnRegisterExternalFunction(plugin.get(), f.id, &err);
    FM_ExprEnv_UnRegisterScriptStep(plugin.get(), kStepId, &err);
    if (std::optional<std::string> mark = vell::GetEnv("TESTPLUGIN_SHUTDOWN_FILE"))
        std::ofstream(hostapi::PathFromUtf8(*mark), std::ios::app | std::ios::binary) << "shutdown\n";
}

void GetString(ExternCallRecord* record) {
    auto* buffer = reinterpret_cast<char16_t*>(record->result);
    if (record->byteParam == 131) {
        const std::u16string options = u"TstOptions";
        options.copy(buffer, options.size());
        buffer[options.size()] = u'\0';
        return;
    }
    if (record->byteParam != 128 || record->sizeParam == 0)
        return;
    const std::u16string name = u"Test Plug-in";
    size_t count = std::min<size_t>(name.size(), record->sizeParam - 1);
    name.copy(buffer, count);
    buffer[count] = u'\0';
}

} // namespace

extern "C" HOSTAPI_PLUGIN_ENTRY void FMExternCallProc(ExternCallRecord* record) {
    currentRecord = record;
    switch (record->request) {
    case kHostRequestInit:
        record->result = Init(record);
        break;
    case kHostRequestShutdown:
        Shutdown();
        break;
    case kHostRequestGetString:
        GetString(record);
        break;
    default:
        break;
    }
}
