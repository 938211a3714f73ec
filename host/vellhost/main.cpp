// vellhost: the substitute host. Loads the plug-in bundle, sends it Init, evaluates a calculation or a
// script of calculations, prints the results and sends Shutdown. Failures of the host itself (a
// calculation it cannot evaluate, a file it cannot read or write) end it with a message and status 1;
// what the plug-in answers is a result, and with --fail-on-error an error result makes the status 3.

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>

#include "base/environment.h"
#include "document_window.h"
#include "hostapi/host.h"
#include "hostapi/registry.h"
#include "hostapi/session.h"
#include "hostapi/utf8_paths.h"
#include "options.h"
#include "platform/appkit/event_loop.h"
#include "printing.h"
#include "program.h"
#include "script.h"
#include "scripted_user.h"
#include "window_model.h"

namespace vellhost {
namespace {

constexpr int kExitHostError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitErrorResult = 3;
constexpr int64_t kPluginApiVersion = 57; // the answer of a plug-in that accepted Init

void Complain(const std::string& message) {
    std::cerr << "vellhost: " << message << std::endl;
}

// The bundle folder next to the program's bin folder, <exe>/../Vellarion.bundle, as the build tree has it;
// where that is missing, the installed bundle's place from the same prefix.
std::string DefaultBundle() {
    std::filesystem::path program = ProgramFile();
    if (program.empty())
        return "Vellarion.bundle";
    const std::filesystem::path prefix = program.parent_path().parent_path();
    std::filesystem::path bundle = prefix / "Vellarion.bundle";
#ifdef VELLHOST_INSTALLED_BUNDLE
    std::error_code ignored;
    if (!std::filesystem::exists(bundle, ignored))
        bundle = prefix / VELLHOST_INSTALLED_BUNDLE;
#endif
    return hostapi::Utf8FromPath(bundle);
}

hostapi::HostSettings SettingsFrom(const Options& options, hostapi::HostSettings settings) {
    settings.zoom = options.zoom;
    settings.zoomStar = options.zoomStar;
    settings.textRulerVisible = options.textRuler;
    settings.statusAreaVisible = options.statusArea;
    settings.layoutMode = options.layoutMode;
    settings.contentWidth = options.window.width;
    settings.contentHeight = options.window.height;
    if (options.filePath)
        settings.filePath = *options.filePath;
    return settings;
}

class Run {
public:
    explicit Run(const Options& options) : options_(options) {}
    ~Run() {
        user_.reset(); // before the queue it takes from goes
        std::error_code ignored;
        if (!sharedInput_.empty())
            std::filesystem::remove(sharedInput_, ignored);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int operator()() {
        try {
            return RunAll();
        } catch (const std::exception& e) {
            // A script or plug-in that cannot be read or loaded, what escapes the plug-in's entry point,
            // or a failure of the host's own objects.
            Complain(e.what());
            return kExitHostError;
        }
    }

private:
    const Options& options_;
    hostapi::DataValue last_;           // the last expression's result
    std::filesystem::path sharedInput_; // the user's input as the agent sees it too
    std::optional<ScriptedUser> user_;
    bool errorResult_ = false; // a calculation answered an error result

    int RunAll() {
        std::optional<ScriptReader> script;
        if (options_.scriptFile)
            script.emplace(*options_.scriptFile);
        PrepareHost();
        DocumentWindow window(options_.window);
        user_.emplace(options_);
        hostapi::HostSession session(options_.bundle ? *options_.bundle : DefaultBundle());
        session.Context().settings = SettingsFrom(options_, session.Context().settings);

        std::optional<std::u16string> hostVersion;
        if (options_.hostVersion)
            hostVersion = host::Text(*options_.hostVersion).ToU16();
        int64_t answer = session.Init(options_.apiVersion, hostVersion);
        if (answer != kPluginApiVersion)
            Complain("the plug-in refused Init (answer " + std::to_string(answer) + ")");

        int status = options_.expression ? Evaluate(session, *options_.expression, false)
                                         : RunScript(session, *script);
        if (status == 0 && options_.outputFile)
            status = WriteOutput();
        session.Shutdown();
        if (status == 0 && errorResult_ && options_.failOnError)
            return kExitErrorResult;
        return status;
    }

    void PrepareHost() {
        if (options_.answersFile)
            vell::SetEnv("VELLARION_ANSWERS", options_.answersFile->c_str());
        hostapi::Registry& registry = hostapi::Registry::Instance();
        for (int16_t id : options_.refusedFunctions)
            registry.RefuseFunction(id);
        for (int16_t id : options_.refusedSteps)
            registry.RefuseStep(id);
        vell::platform::appkit::SetWindowModel(BuildWindowModel(options_.window));
        // The user's input reaches the modal waits of the agent the plug-in starts too (a synchronous
        // recording's): the queue is a file that both processes take from.
        vell::SetEnv(vell::platform::appkit::kSharedInputVariable, nullptr);
        if (!options_.input.empty()) {
            sharedInput_ = MakeSharedFile("vellhost-input");
            if (!sharedInput_.empty())
                vell::SetEnv(vell::platform::appkit::kSharedInputVariable,
                             hostapi::Utf8FromPath(sharedInput_).c_str());
        }
        vell::platform::appkit::SetScriptedInput(options_.input);
    }

    hostapi::Evaluation Calculate(hostapi::HostSession& session, const std::string& expression,
                                  const std::string& where) {
        user_->CalculationBegins();
        hostapi::Evaluation result = session.Evaluate(expression);
        if (options_.failOnError && result.ok() && IsErrorResult(result.value.get())) {
            errorResult_ = true;
            Complain(where + "the answer is an error result: " + FormatResult(result.value.get()));
        }
        return result;
    }

    int Evaluate(hostapi::HostSession& session, const std::string& expression, bool echo,
                 const std::string& where = "") {
        if (echo)
            std::cout << "> " << expression << std::endl;
        hostapi::Evaluation result = Calculate(session, expression, where);
        if (!result.ok()) {
            Complain(where + result.message);
            return kExitHostError;
        }
        try {
            std::cout << FormatResult(result.value.get()) << std::endl;
        } catch (const std::exception& e) {
            Complain(where + "cannot show the result: " + e.what());
            return kExitHostError;
        }
        last_ = std::move(result.value);
        return 0;
    }

    int RunScript(hostapi::HostSession& session, ScriptReader& script) {
        std::string text;
        for (size_t i = 0; script.Next(text); ++i) {
            ScriptLine line = ReadScriptLine(text);
            std::string where = *options_.scriptFile + ":" + std::to_string(i + 1) + ": ";
            if (line.kind == ScriptLine::Kind::Expression) {
                if (int status = Evaluate(session, line.expression, true, where); status != 0)
                    return status;
            } else if (line.kind == ScriptLine::Kind::Assignment) {
                hostapi::Evaluation result = Calculate(session, line.expression, where);
                if (!result.ok()) {
                    Complain(where + result.message);
                    return kExitHostError;
                }
                session.Context().SetVariable(line.variable, std::move(result.value));
            }
        }
        return 0;
    }

    int WriteOutput() {
        try {
            std::optional<std::vector<uint8_t>> stream = last_ ? MainStream(last_.get()) : std::nullopt;
            if (!stream) {
                Complain("-o: the result is not a container with a data stream");
                return kExitHostError;
            }
            WriteFileReplacing(*options_.outputFile, *stream);
        } catch (const std::exception& e) {
            Complain(e.what());
            return kExitHostError;
        }
        return 0;
    }
};

} // namespace
} // namespace vellhost

int main(int argc, char** argv) {
    using namespace vellhost;
    Options options;
    try {
        options = ParseOptions(ProgramArguments(argc, argv));
    } catch (const UsageError& e) {
        Complain(e.what());
        std::cerr << "Try \"vellhost --help\"." << std::endl;
        return kExitUsage;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << VersionText();
        return 0;
    }
#ifdef SIGXFSZ
    // A file that would pass the process's size limit fails its write (EFBIG), as a database host's
    // does, instead of ending the host.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return Run(options)();
}
