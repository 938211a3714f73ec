/*
 * Checks ParseOptions: the defaults it starts from, that each option lands in its field, and the
 * order rules of --no-host-version and --input. A table lists command lines that must throw
 * UsageError, and one test pins the exact wording of a message. Each case gives the arguments
 * after the program's name.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace vellhost {
namespace {

// Takes the vector by value so that a test can pass a braced list of strings directly.
Options Parse(std::vector<std::string> arguments) {
    return ParseOptions(arguments);
}

// The expected values repeat the defaults in options.h; changing one there means changing it here.
TEST(Options, DefaultsMatchTheHostThePlugInWasBuiltFor) {
    Options o = Parse({"-e", "1"});
    EXPECT_EQ(o.expression, "1");
    EXPECT_EQ(o.apiVersion, 57);
    EXPECT_EQ(o.hostVersion, "Pro 16.0.1");
    EXPECT_FALSE(o.bundle);
    EXPECT_FALSE(o.filePath);
    EXPECT_EQ(o.zoom, 100);
    EXPECT_FALSE(o.zoomStar || o.textRuler || o.statusArea || o.layoutMode);
    EXPECT_EQ(o.window.x, 100);
    EXPECT_EQ(o.window.y, 100);
    EXPECT_EQ(o.window.width, 800);
    EXPECT_EQ(o.window.height, 600);
    EXPECT_FALSE(o.window.scroll);
    EXPECT_FALSE(o.window.shown);
}

TEST(Options, ReadsEveryOption) {
    // Every option at once, with values at awkward edges: a negative function id, an empty host
    // version and a negative window x.
    Options o = Parse({"--script",
                       "demo.calc",
                       "-o",
                       "out.png",
                       "--bundle",
                       "/b",
                       "--api-version",
                       "55",
                       "--host-version",
                       "",
                       "--refuse-function",
                       "66",
                       "--refuse-function",
                       "-3",
                       "--refuse-step",
                       "566",
                       "--file-path",
                       "file:/x.fmp12",
                       "--zoom",
                       "200",
                       "--zoom-star",
                       "--text-ruler",
                       "--status-area",
                       "--layout-mode",
                       "--window",
                       "-10,20,640,480",
                       "--click",
                       "5,7",
                       "--scroll",
                       "0,30",
                       "--show-window",
                       "--answers",
                       "a.txt",
                       "--fail-on-error"});
    EXPECT_EQ(o.scriptFile, "demo.calc");
    EXPECT_EQ(o.outputFile, "out.png");
    EXPECT_EQ(o.bundle, "/b");
    EXPECT_EQ(o.apiVersion, 55);
    EXPECT_EQ(o.hostVersion, ""); // an empty text, not a null one
    EXPECT_EQ(o.refusedFunctions, (std::vector<int16_t>{66, -3}));
    EXPECT_EQ(o.refusedSteps, (std::vector<int16_t>{566}));
    EXPECT_EQ(o.filePath, "file:/x.fmp12");
    EXPECT_EQ(o.zoom, 200);
    EXPECT_TRUE(o.zoomStar && o.textRuler && o.statusArea && o.layoutMode);
    EXPECT_EQ(o.window.x, -10);
    EXPECT_EQ(o.window.width, 640);
    EXPECT_EQ(o.window.clickH, 5);
    EXPECT_EQ(o.window.clickV, 7);
    EXPECT_EQ(o.window.scroll, std::pair(0, 30));
    EXPECT_TRUE(o.window.shown);
    EXPECT_EQ(o.answersFile, "a.txt");
    EXPECT_TRUE(o.failOnError);
    // failOnError is set only by its own flag.
    EXPECT_FALSE(Parse({"-e", "1"}).failOnError);
}

TEST(Options, NoHostVersionPassesNone) {
    EXPECT_FALSE(Parse({"--no-host-version", "-e", "1"}).hostVersion);
    // The later of the two options wins.
    EXPECT_EQ(Parse({"--no-host-version", "--host-version", "X", "-e", "1"}).hostVersion, "X");
}

TEST(Options, ScriptedInputKeepsItsOrder) {
    // Seconds become milliseconds (0.5 to 500, 2 to 2000), and the two events keep their
    // command-line order.
    Options o = Parse({"--input", "period@0.5", "--input", "click@2", "-e", "1"});
    ASSERT_EQ(o.input.size(), 2u);
    // period maps to the character "." and click to a left mouse-down.
    EXPECT_EQ(o.input[0].event.characters, ".");
    EXPECT_EQ(o.input[0].delayMs, 500);
    EXPECT_EQ(o.input[1].event.type, vell::platform::appkit::kEventLeftMouseDown);
    EXPECT_EQ(o.input[1].delayMs, 2000);
}

// These pass without -e or --script because the final check is skipped for them.
TEST(Options, HelpAndVersionNeedNothingElse) {
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

class BadOptions : public testing::TestWithParam<std::vector<std::string>> {};

// Every command line in the table must throw UsageError rather than return Options.
TEST_P(BadOptions, AreUsageErrors) {
    EXPECT_THROW(ParseOptions(GetParam()), UsageError);
}

// Each case breaks a different rule. No arguments, or both -e and --script, fail the one-of check;
// a lone -e or --answers lacks its value; a second -e repeats; "40000" is beyond int16_t; "57x"
// and "x" fail the number parse, and so does an empty id; zoom 0 is below 1. Three or five window
// numbers break the count, a zero width is refused, "1," has an empty part, and "a,b" is not
// numbers. "extra" and "--bogus" are unknown options, and "click" and "shout@1" fail
// ParseScriptedInput.
INSTANTIATE_TEST_SUITE_P(CommandLines, BadOptions,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"-e", "1", "--script", "s"},
                                         std::vector<std::string>{"-e"},
                                         std::vector<std::string>{"-e", "1", "-e", "2"},
                                         std::vector<std::string>{"-e", "1", "--bogus"},
                                         std::vector<std::string>{"-e", "1", "extra"},
                                         std::vector<std::string>{"-e", "1", "--api-version", "x"},
                                         std::vector<std::string>{"-e", "1", "--api-version", "57x"},
                                         std::vector<std::string>{"-e", "1", "--api-version", "40000"},
                                         std::vector<std::string>{"-e", "1", "--refuse-step", ""},
                                         std::vector<std::string>{"-e", "1", "--zoom", "0"},
                                         std::vector<std::string>{"-e", "1", "--window", "1,2,3"},
                                         std::vector<std::string>{"-e", "1", "--window", "1,2,0,4"},
                                         std::vector<std::string>{"-e", "1", "--window", "1,2,3,4,5"},
                                         std::vector<std::string>{"-e", "1", "--click", "1,"},
                                         std::vector<std::string>{"-e", "1", "--scroll", "a,b"},
                                         std::vector<std::string>{"-e", "1", "--answers"},
                                         std::vector<std::string>{"-e", "1", "--input", "click"},
                                         std::vector<std::string>{"-e", "1", "--input", "shout@1"}));

// Pins the exact message that ParseNumber builds: the option, its range and the text given.
TEST(Options, MessagesNameTheOption) {
    try {
        Parse({"-e", "1", "--zoom", "big"});
        // Reached only if parsing did not throw.
        FAIL();
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "--zoom expects a whole number from 1 to 100000, not \"big\"");
    }
}

} // namespace
} // namespace vellhost
