// Runs of the vellhost program with the test plug-in (testplugin/): options, printing, exit status, -o.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/environment.h"
#include "run_program_test.h"
#include "testing/calc_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vellhost {
namespace {

namespace fs = std::filesystem;

// What one vellhost run left behind: its exit status and the full text of its stdout and stderr.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in binary mode, so the comparisons below see the file's bytes without newline translation.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class VellhostRun : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id, so separate test processes get separate folders.
        // Tests in one process reuse the name, each getting it fresh from SetUp and having it
        // removed by TearDown.
        dir = fs::temp_directory_path() / ("vellhost_run_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs vellhost with the test bundle and these arguments; stdout and stderr go to files.
    Outcome Run(std::vector<std::string> arguments, bool withBundle = true) {
        // The bundle option goes in first and the program path is then put in front of it, giving
        // program, --bundle, bundle, then the test's own arguments.
        if (withBundle)
            arguments.insert(arguments.begin(), {"--bundle", VELLHOST_TEST_BUNDLE});
        arguments.insert(arguments.begin(), VELLHOST_PROGRAM);
        fs::path out = dir / "stdout", err = dir / "stderr";
        Outcome outcome;
        // Every run reuses both capture files, so they are read back before the next Run.
        outcome.status = RunProgram(arguments, out, err);
        outcome.out = ReadAll(out);
        outcome.err = ReadAll(err);
        return outcome;
    }

    // Writes the bytes into the run folder and answers the path, ready for a File ( ) expression
    // or --script.
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    fs::path dir;
};

struct PrintCase {
    const char* expression;
    const char* printed;
};

// Names each parameterised case after its expression, so a failure shows which calculation it was.
void PrintTo(const PrintCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.expression);
}

class Printing : public VellhostRun, public testing::WithParamInterface<PrintCase> {};

TEST_P(Printing, ShowsTheResultAndSucceeds) {
    Outcome o = Run({"-e", GetParam().expression});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, GetParam().printed);
    EXPECT_EQ(o.err, "");
}

// Numbers print without trailing zeros (2 * 3.0 gives 6) and to 16 significant digits. A container
// prints one line per stream, its type and byte count, here 8 for both made.bin and JPEGDATA.
INSTANTIATE_TEST_SUITE_P(Results, Printing,
                         testing::Values(PrintCase{"Test_Join ( \"a\" ; \"b\" )", "a|b\n"},
                                         PrintCase{"1 / 4", "0.25\n"}, PrintCase{"2 * 3.0", "6\n"},
                                         PrintCase{"-1 / 3", "-0.3333333333333333\n"},
                                         PrintCase{"\"one\xC2\xB6two\"", "one\ntwo\n"},
                                         PrintCase{"\"\"", "\n"},
                                         PrintCase{"Test_Container", "FNAM 8\nJPEG 8\n"},
                                         PrintCase{"Test_Count ( 1 ; 2 ; 3 )", "3\n"}));

TEST_F(VellhostRun, ReferencesPrintTheirText) {
    const ReferenceExample example = PlatformReferenceExample();
    Outcome o = Run({"-e", example.expression});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, example.printed);
}

TEST_F(VellhostRun, EmbeddedFilesPrintOneLinePerStream) {
    // The length argument keeps the zero bytes inside the literal, which would otherwise end the
    // string early.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x08", 24);
    std::string path = Write("dot.png", png);
    Outcome o = Run({"-e", "File ( \"" + path + "\" )"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The file's 24 bytes form the main stream, and FNAM holds the 7 characters of dot.png.
    EXPECT_EQ(o.out, "PNGf 24\nFNAM 7\nSIZE 4\n");
}

TEST_F(VellhostRun, OutputWritesTheMainStream) {
    std::string target = (dir / "out.jpg").string();
    Outcome o = Run({"-e", "Test_Container", "-o", target});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(target), "JPEGDATA"); // not the FNAM stream before it

    std::string source = Write("in.gif", "GIF89a\x02\x00\x03\x00rest");
    std::string copy = (dir / "copy.gif").string();
    o = Run({"-e", "File ( \"" + source + "\" )", "-o", copy});
    EXPECT_EQ(o.status, 0) << o.err;
    // A file read with File ( ) is written back byte for byte.
    EXPECT_EQ(ReadAll(copy), ReadAll(source));
}

TEST_F(VellhostRun, OutputOfATextIsAnErrorAndWritesNothing) {
    std::string target = (dir / "out.txt").string();
    // A text answer is refused before any file is made.
    Outcome o = Run({"-e", "\"text\"", "-o", target});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("not a container"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(target));
    // A target in a missing folder fails at the write, with status 1 like other host errors.
    o = Run({"-e", "Test_Container", "-o", (dir / "missing" / "x.jpg").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot write"), std::string::npos) << o.err;
    // The stdout and stderr files also live in dir; only a name starting with a dot counts as a
    // leftover temporary here.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) // no temporary left behind
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(VellhostRun, VersionsReachThePlugIn) {
    // The expected bundle text is the absolute, normalised form of the test bundle path.
    std::string bundle = fs::absolute(VELLHOST_TEST_BUNDLE).lexically_normal().string();
    // The defaults are API 57 and the host version Pro 16.0.1.
    EXPECT_EQ(Run({"-e", "Test_Info"}).out, "api=57 version=Pro 16.0.1 bundle=" + bundle + "\n");
    // An empty --host-version still passes a text, so the plug-in prints version= with nothing
    // after it, not (none).
    EXPECT_EQ(Run({"--api-version", "56", "--host-version", "", "-e", "Test_Info"}).out,
              "api=56 version= bundle=" + bundle + "\n");
    // The later option wins: --host-version after --no-host-version brings a version back.
    EXPECT_EQ(Run({"--no-host-version", "--host-version", "Pro 14.0v3", "-e", "Test_Info"}).out,
              "api=57 version=Pro 14.0v3 bundle=" + bundle + "\n");
    // With no version the record's pointer parameter is 0, and the plug-in prints (none).
    EXPECT_EQ(Run({"--no-host-version", "-e", "Test_Info"}).out,
              "api=57 version=(none) bundle=" + bundle + "\n");
}

TEST_F(VellhostRun, ARefusedInitIsReportedAndCalculationsGoOn) {
    // 40 is below the plug-in's minimum of 50, so Init answers -1. The host reports this on stderr
    // but still calculates and exits 0.
    Outcome o = Run({"--api-version", "40", "-e", "1 + 1"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "2\n");
    EXPECT_EQ(o.err, "vellhost: the plug-in refused Init (answer -1)\n");
    // A refused Init registered nothing, so the plug-in's functions are unknown.
    o = Run({"--api-version", "40", "-e", "Test_Info"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("unknown function \"Test_Info\""), std::string::npos) << o.err;
}

TEST_F(VellhostRun, RefusedRegistrationsLeaveFunctionsUnknown) {
    // The ids follow the plug-in's table: 2 is Test_Join and 3 is Test_Count, so refusing 3 leaves
    // Test_Join working; 600 is the script step.
    Outcome o = Run({"--refuse-function", "2", "-e", "Test_Join ( 1 )"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("unknown function"), std::string::npos) << o.err;
    EXPECT_EQ(Run({"--refuse-function", "3", "-e", "Test_Join ( 1 )"}).status, 0);
    o = Run({"--refuse-step", "600", "-e", "Perform ( \"Test Step\" ; $r )"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("unknown script step"), std::string::npos) << o.err;
}

struct HostErrorCase {
    const char* expression;
    const char* message;
};

void PrintTo(const HostErrorCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.expression);
}

class HostErrors : public VellhostRun, public testing::WithParamInterface<HostErrorCase> {};

TEST_P(HostErrors, PrintAMessageAndExitWithOne) {
    Outcome o = Run({"-e", GetParam().expression});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("vellhost: ") + GetParam().message + "\n");
}

// Positions count from 1: the first text has 16 characters, so character 17 is its end. Test_Join
// takes 1 to 3 parameters. Test_Fail's text partial is not printed because it answered 77.
INSTANTIATE_TEST_SUITE_P(
    Calculations, HostErrors,
    testing::Values(HostErrorCase{"Test_Join ( 1 ; ",
                                  "syntax error at character 17: expected a value but found "
                                  "the end of the calculation"},
                    HostErrorCase{"Nope ( 1 )", "unknown function \"Nope\""},
                    HostErrorCase{"Test_Join ( )", "\"Test_Join\" expects 1 to 3 parameters, not 0"},
                    HostErrorCase{"Get ( Nothing )", "Get ( Nothing ) is not answered by this host"},
                    HostErrorCase{"Test_Fail", "\"Test_Fail\" answered error 77"}));

TEST_F(VellhostRun, AFileThatCannotBeReadIsAHostError) {
    Outcome o = Run({"-e", "File ( \"/nonexistent/a.jpg\" )"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "vellhost: " + MissingFolderMessage() + "\n");
}

TEST_F(VellhostRun, BadCommandLinesExitWithTwo) {
    // These run without the bundle option. An empty command line, a --zoom of x and an unknown
    // option each exit with 2.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{}, {"-e", "1", "--zoom", "x"}, {"--bogus", "-e", "1"}}) {
        Outcome o = Run(arguments, false);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("vellhost: "), std::string::npos);
    }
    Outcome help = Run({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vellhost"), std::string::npos);
    // A bundle path that does not exist is a host error with status 1, not a command-line error.
    Outcome missing = Run({"--bundle", (dir / "none").string(), "-e", "1"}, false);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot load the plug-in"), std::string::npos) << missing.err;
}

TEST_F(VellhostRun, VersionNamesTheProgramAndItsHost) {
    Outcome o = Run({"--version"}, false);
    EXPECT_EQ(o.status, 0);
    // rfind from position 0 checks that the output starts with the program name.
    EXPECT_EQ(o.out.rfind("vellhost ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("the host \"Pro 16.0.1\", plug-in API 57\n"), std::string::npos) << o.out;
}

struct AnswerCase {
    const char* expression;
    bool error;
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.expression);
}

class FailOnError : public VellhostRun, public testing::WithParamInterface<AnswerCase> {};

// Only a text "$code:message" whose code is not 0 is an error result; without the option it is an answer
// like any other.
TEST_P(FailOnError, ExitsWithThreeOnAnErrorResult) {
    const std::string expression = GetParam().expression;
    // The plain run must succeed and print the same text, so only the option changes the status.
    Outcome plain = Run({"-e", expression});
    EXPECT_EQ(plain.status, 0) << plain.err;
    Outcome o = Run({"--fail-on-error", "-e", expression});
    EXPECT_EQ(o.out, plain.out);
    if (GetParam().error) {
        EXPECT_EQ(o.status, 3);
        // plain.out ends with its newline, which also ends the message line.
        EXPECT_EQ(o.err, "vellhost: the answer is an error result: " + plain.out);
    } else {
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
    }
}

// -128 with an empty message is still an error. $12 apples has no colon, $-:x has no digits and
// -43:x has no $. A container and a number are not texts.
INSTANTIATE_TEST_SUITE_P(Answers, FailOnError,
                         testing::Values(AnswerCase{"\"$-43:File was not found.\"", true},
                                         AnswerCase{"Test_Join ( \"$7:x\" )", true},
                                         AnswerCase{"\"$-128:\"", true}, AnswerCase{"\"$0:\"", false},
                                         AnswerCase{"\"$0:Cancel\"", false},
                                         AnswerCase{"\"$12 apples\"", false}, AnswerCase{"\"$-:x\"", false},
                                         AnswerCase{"\"-43:x\"", false}, AnswerCase{"Test_Container", false},
                                         AnswerCase{"-43", false}));

TEST_F(VellhostRun, FailOnErrorLetsTheScriptFinishAndKeepsHostErrorsApart) {
    std::string script = Write("errors.calc", "$x = \"$-50:Wrong parameter(s).\"\n\"after\"\n");
    Outcome o = Run({"--fail-on-error", "--script", script});
    EXPECT_EQ(o.status, 3);
    // Assignments print nothing, so only the second line is echoed with its result.
    EXPECT_EQ(o.out, "> \"after\"\nafter\n");
    EXPECT_EQ(o.err, "vellhost: " + script + ":1: the answer is an error result: $-50:Wrong parameter(s).\n");
    // A host error keeps status 1 even with the option.
    EXPECT_EQ(Run({"--fail-on-error", "-e", "Nope ( 1 )"}).status, 1);
}

TEST_F(VellhostRun, WindowSettingsAnswerGet) {
    Outcome o =
        Run({"--zoom", "200", "--zoom-star", "--text-ruler", "--status-area", "--layout-mode", "--window",
             "10,20,1024,768", "--file-path", "file:/data/Sales.fmp12", "-e",
             "Get(WindowZoomLevel) & \" \" & Get(TextRulerVisible) & Get(StatusAreaState) & "
             "Get(LayoutViewState) & \" \" & Get(WindowContentWidth) & \"x\" & Get(WindowContentHeight) & "
             "\" \" & Get(FilePath)"});
    EXPECT_EQ(o.status, 0) << o.err;
    // 200* is the zoom with --zoom-star. The three flags read 1 each, giving 111. Width and height
    // come from --window.
    EXPECT_EQ(o.out, "200* 111 1024x768 file:/data/Sales.fmp12\n");
    o = Run({"-e", "Get ( WindowZoomLevel ) & Get ( LayoutViewState ) & \" \" & Get ( FilePath )"});
    // Without options the zoom is 100 and the layout state 0, which join as 1000; the file path
    // defaults from the working folder.
    EXPECT_EQ(o.out, "1000 " + DefaultFilePathIn(fs::current_path()) + "\n");
}

TEST_F(VellhostRun, TheWindowModelIsWhatThePlugInSees) {
    EXPECT_EQ(Run({"-e", "Test_Window"}).out,
              "FMDocWindowCocoa key=0 frame=100,100,800,600 mouse=100,700 scroll=none scrollers=0\n");
    EXPECT_EQ(
        Run({"--window", "50,40,640,480", "--click", "30,20", "--scroll", "5,120", "-e", "Test_Window"}).out,
        "FMDocWindowCocoa key=0 frame=50,40,640,480 mouse=80,500 scroll=5,120 scrollers=2\n");
}

TEST_F(VellhostRun, AnswersFileIsPassedAsASetting) {
    // --answers reaches the plug-in as the environment variable VELLARION_ANSWERS.
    EXPECT_EQ(Run({"--answers", "/tmp/answers.txt", "-e", "Test_Environment ( \"VELLARION_ANSWERS\" )"}).out,
              "/tmp/answers.txt\n");
}

TEST_F(VellhostRun, ShutdownIsSentBeforeExitAlsoAfterAFailure) {
    fs::path mark = dir / "shutdown";
    // The variable is set in this process before the runs, and the plug-in appends one line per
    // Shutdown.
    vell::SetEnv("TESTPLUGIN_SHUTDOWN_FILE", mark.string().c_str());
    Run({"-e", "1"});
    Run({"-e", "Nope"});
    // A refused Init still gets a Shutdown, which gives the third line.
    Run({"--api-version", "40", "-e", "1"});
    // Unset before reading, so runs in later tests append nothing.
    vell::SetEnv("TESTPLUGIN_SHUTDOWN_FILE", nullptr);
    EXPECT_EQ(ReadAll(mark), "shutdown\nshutdown\nshutdown\n");
}

TEST_F(VellhostRun, ScriptsPrintEachExpressionAndItsResult) {
    // Comment lines and blank lines are skipped, surrounding spaces and a CR line end are trimmed,
    // and assignments print nothing.
    std::string script = Write("demo.calc", "# a demo\n"
                                            "\n"
                                            "$name = \"World\"\n"
                                            "\"Hello \" & $name\n"
                                            "  $n = Test_Count ( 1 ; 2 )  \r\n"
                                            "$n * 10\n"
                                            "Perform ( \"Test Step\" ; $r ; \"p\" )\n"
                                            "$r & \"!\"\n");
    Outcome o = Run({"--script", script});
    EXPECT_EQ(o.status, 0) << o.err;
    // Each other line prints as > and its text, then its result. The step joins its target's empty
    // text and p into |p, which $r then holds.
    EXPECT_EQ(o.out, "> \"Hello \" & $name\nHello World\n"
                     "> $n * 10\n20\n"
                     "> Perform ( \"Test Step\" ; $r ; \"p\" )\n|p\n"
                     "> $r & \"!\"\n|p!\n");
}

TEST_F(VellhostRun, AScriptStopsAtItsFirstHostError) {
    std::string script = Write("bad.calc", "1 + 1\n$x = Nope ( 1 )\n2 + 2\n");
    Outcome o = Run({"--script", script});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "> 1 + 1\n2\n");
    EXPECT_EQ(o.err, "vellhost: " + script + ":2: unknown function \"Nope\"\n");
    o = Run({"--script", (dir / "missing.calc").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot read the script"), std::string::npos) << o.err;
}

TEST_F(VellhostRun, OutputAfterAScriptTakesTheLastResult) {
    // -o takes the last line's result, the container in $c, not the text before it.
    std::string script = Write("out.calc", "$c = Test_Container\n\"first\"\n$c\n");
    std::string target = (dir / "last.jpg").string();
    Outcome o = Run({"--script", script, "-o", target});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadAll(target), "JPEGDATA");
}

} // namespace
} // namespace vellhost
