// The plug-in bundle loaded into a host session, as a host loads it, with the host's registry recording
// every registration. For tests of the entry point, the registration and the handlers end to end.
#pragma once

#include "hostapi/host.h"
#include "hostapi/registry.h"
#include "hostapi/session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vell::testing {

// A text as a literal of the host's calculations: in double quotes, with quotes and backslashes escaped.
inline std::string CalcTextLiteral(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

class PluginSessionTest : public ::testing::Test {
protected:
    void SetUp() override { hostapi::Registry::Instance().Reset(); }
    void TearDown() override {
        session.reset();
        hostapi::Registry::Instance().Reset();
    }

    // Evaluates a calculation and answers its result as text ("<failed: ...>" when the host refused it).
    std::string Eval(const std::string& calculation) {
        hostapi::Evaluation e = session->Evaluate(calculation);
        if (!e.ok())
            return "<failed: " + e.message + ">";
        return host::ConstDataRef(e.value.get()).GetAsText().ToUTF8();
    }

    static hostapi::Registry& Registry() { return hostapi::Registry::Instance(); }

    std::optional<hostapi::HostSession> session{std::in_place, VELL_BUNDLE_DIR};
};

} // namespace vell::testing
