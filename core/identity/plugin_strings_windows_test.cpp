/*
 * Checks that the plug-in string lookups read their texts from the string table of the module
 * whose handle the current call record holds. The fixture stores the test program's own module
 * handle in a call record and installs that record before each test, then clears it afterwards so
 * no later code sees a record that has gone out of scope. The tests cover the UTF-16 and 8-bit
 * lookups, truncation to the caller's buffer size, a missing string, and a record with no module.
 */
#include "core/handlers/call_record.h"
#include "core/identity/plugin_strings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vell {
namespace {

// The call record names the test program's module as the plug-in's (plugin_strings_windows_test.rc).
class PluginStringsOnWindows : public testing::Test {
protected:
    void SetUp() override {
        record.pluginBundle = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
        SetCurrentCallRecord(&record);
    }
    void TearDown() override { SetCurrentCallRecord(nullptr); }

    ExternCallRecord record{};
};

TEST_F(PluginStringsOnWindows, TextsComeFromTheModulesStringTable) {
    EXPECT_EQ(LocalizedString(128), u"Vellarion Test");
    // The 8-bit lookup below is expected to give the UTF-8 form of this same text, so the accented
    // letter becomes two bytes.
    EXPECT_EQ(LocalizedString(2001), u"Caf\u00e9 \"quoted\"");
    char utf8[32] = "";
    GetLocalizedStringA(utf8, sizeof utf8, 2001);
    EXPECT_STREQ(utf8, "Caf\xc3\xa9 \"quoted\"");
}

TEST_F(PluginStringsOnWindows, TheBufferGetsATerminatedTextTruncatedToItsSize) {
    struct Case {
        int id;
        uint32_t size;
        std::u16string expected;
    } cases[] = {
        {128, 64, u"Vellarion Test"}, {128, 5, u"Vell"}, {128, 1, u""}, {129, 64, u""}, // no such string
    };
    for (const Case& c : cases) {
        // Filled with 'x' so that a missing terminator or a stale tail would show up when the
        // buffer is read back up to its first NUL.
        std::u16string buffer(64, u'x');
        GetLocalizedString(buffer.data(), c.size, c.id);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.expected) << c.id << " in " << c.size;
    }
}

TEST_F(PluginStringsOnWindows, WithoutAModuleThereIsNoText) {
    // With no module handle the lookup must still write a terminator, which the 'x' fill in the
    // buffer below would reveal.
    record.pluginBundle = 0;
    char16_t buffer[8] = u"xxxxxxx";
    GetLocalizedString(buffer, 8, 128);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_TRUE(LocalizedString(128).empty());
}

} // namespace
} // namespace vell
