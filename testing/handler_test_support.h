// A plug-in's process state for tests that call handlers directly: a globals record set up as Init sets
// it up, the result text, and parameter lists built from texts and numbers.
#pragma once

#include "core/handlers/result_text.h"
#include "core/shared/globals.h"
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace vell::testing {

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitSharedGlobals(Globals());
        SetSharedGlobals(Globals());
        CreateResultText();
    }
    void TearDown() override {
        DeleteResultText();
        SetSharedGlobals(nullptr);
    }

    VELLARIONGLOBALS* Globals() { return reinterpret_cast<VELLARIONGLOBALS*>(page_.data()); }

    using Value = std::variant<std::string, double>;

    // A parameter list of texts and numbers, as the host passes it.
    static host::DataVect Parameters(const std::vector<Value>& values) {
        host::DataVect parms;
        for (const Value& v : values) {
            host::Data data;
            if (const std::string* text = std::get_if<std::string>(&v))
                data.SetAsText(*text, host::Locale(kLocaleCurrent));
            else
                data.SetAsNumber(host::FixPt::FromDouble(std::get<double>(v)));
            parms.PushBack(data);
        }
        return parms;
    }

    // Runs a handler on the parameters; answers its result as text.
    template <typename Handler>
    std::string Run(Handler handler, const std::vector<Value>& values, int16_t functionId = 0) {
        host::DataVect parms = Parameters(values);
        host::Data result;
        answer_ = handler(functionId, nullptr, parms.get(), result.get());
        return result.GetAsText().ToUTF8();
    }

    int16_t answer_ = 0;
    std::vector<uint64_t> page_ = std::vector<uint64_t>(kSharedGlobalsPageSize / sizeof(uint64_t));
};

} // namespace vell::testing
