/*
 * Exercises Evaluate end to end: a calculation is parsed, its calls are resolved against a
 * registry of test functions and steps, and their handlers run with an environment made from a
 * CalcContext. The registry is a single shared instance, so CalcTest resets and refills it around
 * every test and puts gTicks back to zero. Table tests check the resulting text and error codes.
 * The other tests check messages, variables held per context, Get answers from the context's
 * settings, CallFunction, and the File and FileRef containers built from files written to a
 * temporary directory.
 */
#include "hostapi/calc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/environment.h"
#include "exprenv/file_containers.h"
#include "exprenv/host_paths.h"
#include "hostapi/calc_syntax.h"
#include "hostapi/host_errors.h"
#include "testing/calc_test_support.h"

namespace hostapi {
namespace {

using namespace testing_support;

// Plug-in id stamped on every function and step registered here.
constexpr vell::FourCC kTestPlugin = vell::FourCC("Tst1");

// Answers the number of parameters it was given, as a number, so "T_Count ( 1 ; 2 ; 3 ; 4 ; 5 )"
// gives 5.
int16_t CountHandler(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    host::DataRef(result).SetAsNumber(
        host::FixPt(static_cast<int32_t>(host::ConstDataVectRef(parms).Size())));
    return 0;
}

// Sets a result and also returns a nonzero code. The tests show the calculation then fails with 77
// while still holding "partial".
int16_t FailHandler(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    SetResultText(result, "partial");
    return 77;
}

// Lets the tests check that an exception from a handler comes back as kCalcHostFailure.
int16_t ThrowHandler(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    throw std::runtime_error("boom");
}

// Evaluates its parameter in the environment it is given, as a plug-in asks its host.
int16_t EvalHandler(int16_t, const HostExprEnv* env, const HostDataVect* parms, HostData* result) {
    // The first parameter's text is evaluated as a new calculation, and its code becomes this
    // handler's code, so "T_Eval ( \"1 +\" )" fails with kCalcSyntax.
    return FM_ExprEnv_Evaluate(env, host::ConstDataVectRef(parms).AtAsText(0).get(), result, Err());
}

// Answers 1, 2, 3 ... on successive calls: shows the order in which calls are evaluated.
int gTicks = 0;
int16_t TickHandler(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    // Pre-increment makes the first call in a test answer 1, since SetUp resets gTicks to 0.
    SetResultText(result, std::to_string(++gTicks));
    return 0;
}

// Answers the id it was called with.
int16_t IdHandler(int16_t id, const HostExprEnv*, const HostDataVect*, HostData* result) {
    // Shows which id the registry passes to a handler: T_Id gives 6, and the step registered as
    // 506 gives 506.
    SetResultText(result, std::to_string(id));
    return 0;
}

// maxArgs of -1 leaves no upper limit, as T_Count and T_Many use.
void Register(int16_t id, const char* name, int16_t minArgs, int16_t maxArgs,
              ExternalFunctionHandler handler) {
    RegisteredFunction f;
    f.pluginId = kTestPlugin;
    f.id = id;
    f.name = name;
    f.prototype = name;
    f.minArgs = minArgs;
    f.maxArgs = maxArgs;
    f.handler = handler;
    // An ASSERT in a helper returning void only leaves the helper, so a failed registration marks
    // the test failed while the test body still runs.
    ASSERT_EQ(Registry::Instance().RegisterFunction(RegistrationKind::Function, f), 0);
}

void RegisterStep(int16_t id, const char* name, ExternalFunctionHandler handler) {
    RegisteredStep s;
    s.pluginId = kTestPlugin;
    s.id = id;
    s.name = name;
    s.definition = "<PluginStep>";
    s.flags = 110;
    s.handler = handler;
    ASSERT_EQ(Registry::Instance().RegisterStep(s), 0);
}

class CalcTest : public testing::Test {
protected:
    void SetUp() override {
        // Reset comes first so that functions registered inside an earlier test, such as T_Many,
        // do not linger.
        Registry::Instance().Reset();
        // The tables depend on these limits: T_Join takes 1 to 3 parameters, T_Count any number,
        // T_Eval exactly one, and the rest none.
        Register(1, "T_Join", 1, 3, JoinHandler);
        Register(2, "T_Count", 0, -1, CountHandler);
        Register(3, "T_Fail", 0, 0, FailHandler);
        Register(4, "T_Throw", 0, 0, ThrowHandler);
        Register(5, "T_Eval", 1, 1, EvalHandler);
        Register(6, "T_Id", 0, 0, IdHandler);
        Register(7, "T_None", 0, 0, IdHandler);
        Register(9, "T_Tick", 0, 0, TickHandler);
        gTicks = 0;
        // Perform finds steps by name; "T Step" answers through JoinHandler.
        RegisterStep(600, "T Step", JoinHandler);
        RegisterStep(506, "T Id Step", IdHandler);
    }
    void TearDown() override { Registry::Instance().Reset(); }

    Evaluation Eval(const std::string& text) { return Evaluate(text, env.get()); }

    std::string Text(const std::string& text) {
        Evaluation e = Eval(text);
        EXPECT_TRUE(e.ok()) << text << ": " << e.message;
        // On failure the expectation is recorded and "<failed>" is returned, so the caller's own
        // comparison fails as well.
        return e.ok() ? TextOf(e.value.get()) : "<failed>";
    }

    // context must stay declared before env, because members are built in declaration order and
    // env is made from context's address.
    CalcContext context;
    Env env = MakeEnv(&context);
};

TEST_F(CalcTest, OperandsAndParametersAreEvaluatedLeftToRight) {
    EXPECT_EQ(Text("T_Tick & \"-\" & T_Tick & \"-\" & T_Tick"), "1-2-3");
    EXPECT_EQ(Text("T_Join ( T_Tick ; T_Tick ; T_Tick )"), "4|5|6");
    // 1 - 2 = -1 shows the left operand runs first. The counter is not reset within a test, which
    // is why the join above answers 4|5|6.
    EXPECT_EQ(Text("T_Tick - T_Tick"), "-1");
}

struct ValueCase {
    const char* calculation;
    const char* text;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << testing_support::CaseName(c.calculation);
}

class CalcValues : public CalcTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(CalcValues, EvaluateToTheExpectedText) {
    EXPECT_EQ(Text(GetParam().calculation), GetParam().text);
}

// "1.50" comes back as 1.5, so results are not the written spelling. "\"abc\" = \"ABC\"" is 1, so
// texts compare without regard to case, yet "\"2\" < \"10\"" is 0, so two texts compare as text
// and not as numbers. "$never" is empty because an unset variable is empty, and function names
// match in any case.
INSTANTIATE_TEST_SUITE_P(
    Calculations, CalcValues,
    testing::Values(ValueCase{"1 + 2", "3"}, ValueCase{"1.50", "1.5"}, ValueCase{"10 / 4", "2.5"},
                    ValueCase{"2 + 3 * 4", "14"}, ValueCase{"(2 + 3) * 4", "20"}, ValueCase{"-3 * 2", "-6"},
                    ValueCase{"-(1 + 2)", "-3"}, ValueCase{"2 - -3", "5"}, ValueCase{"0.1 + 0.2", "0.3"},
                    ValueCase{"\"a\" & \"b\"", "ab"}, ValueCase{"\"x\" & 1.50", "x1.5"},
                    ValueCase{"\"a\xC2\xB6"
                              "b\"",
                              "a\rb"},
                    ValueCase{"\"say \\\"hi\\\"\"", "say \"hi\""}, ValueCase{"\"abc\" = \"ABC\"", "1"},
                    ValueCase{"\"abc\" <> \"abd\"", "1"}, ValueCase{"2 < 10", "1"},
                    ValueCase{"\"2\" < \"10\"", "0"}, ValueCase{"2 >= 2", "1"}, ValueCase{"2 > 2", "0"},
                    ValueCase{"3 <= 2", "0"}, ValueCase{"1 = 1.0", "1"}, ValueCase{"\"1.0\" = 1", "1"},
                    ValueCase{"Length ( \"h\xC3\xA9llo\" )", "5"},
                    ValueCase{"GetAsNumber ( \"abc12.5x\" )", "12.5"}, ValueCase{"$never", ""},
                    ValueCase{"t_join ( \"a\" ; \"b\" )", "a|b"}, ValueCase{"T_JOIN(1;2+3;\"c\")", "1|5|c"},
                    ValueCase{"T_Count", "0"}, ValueCase{"T_Count ( )", "0"},
                    ValueCase{"T_Count ( 1 ; 2 ; 3 ; 4 ; 5 )", "5"}, ValueCase{"T_Id", "6"},
                    ValueCase{"T_Eval ( \"1 + 2\" ) * 2", "6"},
                    ValueCase{"Perform ( \"t step\" ; \"target\" ; \"x\" ; 2 )", "target|x|2"},
                    ValueCase{"Perform ( \"T Id Step\" ; 0 )", "506"}));

struct ErrorCase {
    const char* calculation;
    int16_t code;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << testing_support::CaseName(c.calculation);
}

class CalcErrors : public CalcTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CalcErrors, FailWithTheirCode) {
    Evaluation e = Eval(GetParam().calculation);
    EXPECT_EQ(e.code, GetParam().code) << GetParam().calculation << ": " << e.message;
    // Every failure must also carry a message.
    EXPECT_FALSE(e.message.empty());
}

// "Get ( \"FilePath\" )" fails because Get takes a bare name, not text. "\"a\" & T_Fail" shows a
// handler's own code passing up through an operator.
INSTANTIATE_TEST_SUITE_P(
    Calculations, CalcErrors,
    testing::Values(
        ErrorCase{"1 +", kCalcSyntax}, ErrorCase{"", kCalcSyntax},
        ErrorCase{"Nope ( 1 )", kCalcUnknownFunction}, ErrorCase{"Nope", kCalcUnknownFunction},
        ErrorCase{"T_Join ( )", kCalcParameterCount}, ErrorCase{"T_Join", kCalcParameterCount},
        ErrorCase{"T_Join ( 1 ; 2 ; 3 ; 4 )", kCalcParameterCount},
        ErrorCase{"T_Id ( 1 )", kCalcParameterCount}, ErrorCase{"Get ( Nothing )", kCalcUnknownGet},
        ErrorCase{"Get ( \"FilePath\" )", kCalcUnknownGet}, ErrorCase{"Get", kCalcUnknownGet},
        ErrorCase{"Get ( FilePath ( ) )", kCalcUnknownGet}, ErrorCase{"1 / 0", kCalcDivisionByZero},
        ErrorCase{"Perform ( \"No Step\" ; $r )", kCalcUnknownStep},
        ErrorCase{"Perform ( \"T Step\" )", kCalcParameterCount},
        ErrorCase{"File ( \"/nonexistent/x.jpg\" )", kCalcFile}, ErrorCase{"File ( )", kCalcParameterCount},
        ErrorCase{"FileRef ( \"\" )", kCalcFile}, ErrorCase{"Length ( 1 ; 2 )", kCalcParameterCount},
        ErrorCase{"T_Throw", kCalcHostFailure}, ErrorCase{"T_Eval ( \"1 +\" )", kCalcSyntax},
        ErrorCase{"\"a\" & T_Fail", 77}));

TEST_F(CalcTest, TheTallestAcceptedCalculationEvaluates) {
    std::string text = "1";
    for (int i = 1; i < calc::kMaxCalcHeight; ++i)
        text += " + 1";
    // A sum of n ones is n, so the tallest accepted chain yields kMaxCalcHeight itself; one term
    // more is reported as a syntax error.
    EXPECT_EQ(Text(text), std::to_string(calc::kMaxCalcHeight));
    EXPECT_EQ(Eval(text + " + 1").code, kCalcSyntax);
}

TEST_F(CalcTest, CountMessagesStateTheLimits) {
    // The wording follows each function's limits: "1 to 3", "no parameters", "1 parameter", or "at
    // least" when there is no maximum. The name is given as registered, so "t_id" is reported as
    // "T_Id".
    EXPECT_EQ(Eval("T_Join ( 1 ; 2 ; 3 ; 4 )").message, "\"T_Join\" expects 1 to 3 parameters, not 4");
    EXPECT_EQ(Eval("t_id ( 1 )").message, "\"T_Id\" expects no parameters, not 1");
    EXPECT_EQ(Eval("File ( 1 ; 2 )").message, "\"File\" expects 1 parameter, not 2");
    // Registered in the middle of the test; the Reset in TearDown and SetUp removes it again.
    Register(8, "T_Many", 2, -1, CountHandler);
    EXPECT_EQ(Eval("T_Many ( 1 )").message, "\"T_Many\" expects at least 2 parameters, not 1");
    EXPECT_EQ(Eval("Nope ( 1 )").message, "unknown function \"Nope\"");
}

TEST_F(CalcTest, AFailingHandlerFailsTheCalculationButKeepsItsResult) {
    Evaluation e = Eval("T_Fail");
    EXPECT_EQ(e.code, 77);
    EXPECT_EQ(e.message, "\"T_Fail\" answered error 77");
    // Stops here if the failing evaluation kept no value, rather than reading through a null
    // pointer.
    ASSERT_TRUE(e.value);
    EXPECT_EQ(TextOf(e.value.get()), "partial");
}

TEST_F(CalcTest, VariablesAreTheSessionsAndPerformFillsItsTarget) {
    context.SetVariable("name", Eval("\"World\"").value);
    EXPECT_EQ(Text("\"Hello \" & $name"), "Hello World");
    // Perform's second parameter names the target. Its current value goes to the handler first
    // (empty at first, hence the leading "|"), and the answer is written back into $out.
    EXPECT_EQ(Text("Perform ( \"T Step\" ; $out ; \"a\" ; \"b\" )"), "|a|b");
    EXPECT_EQ(Text("$out"), "|a|b");
    EXPECT_EQ(Text("Perform ( \"T Step\" ; $out ; \"c\" )"), "|a|b|c"); // the target goes in first
    EXPECT_EQ(Text("T_Eval ( \"$out & 1\" )"), "|a|b|c1");              // the handler's env sees them

    // A second context starts with no variables, so $out is empty there.
    CalcContext other;
    Env otherEnv = MakeEnv(&other);
    Evaluation e = Evaluate("$out", otherEnv.get());
    EXPECT_EQ(TextOf(e.value.get()), "");
}

TEST_F(CalcTest, GetAnswersFromTheSettings) {
    // With untouched settings: zoom 100, all three flags 0, a content area of 800 by 600, and the
    // default file path.
    EXPECT_EQ(Text("Get ( WindowZoomLevel )"), "100");
    EXPECT_EQ(Text("Get(TextRulerVisible) & Get(StatusAreaState) & Get(LayoutViewState)"), "000");
    EXPECT_EQ(Text("Get ( WindowContentWidth ) & \"x\" & Get ( WindowContentHeight )"), "800x600");
    EXPECT_EQ(Text("Get ( FilePath )"), DefaultFilePath());
    EXPECT_EQ(DefaultFilePath(),
              "file:" + calc::HostPathOf(std::filesystem::current_path() / "Untitled.fmp12"));

    // zoomStar adds "*" to the zoom level ("200*"), and each true flag reads as 1; Get names also
    // match in any case.
    context.settings.zoom = 200;
    context.settings.zoomStar = true;
    context.settings.textRulerVisible = true;
    context.settings.statusAreaVisible = true;
    context.settings.layoutMode = true;
    context.settings.contentWidth = 1024;
    context.settings.filePath = "file:/data/Sales.fmp12";
    EXPECT_EQ(Text("get ( windowzoomlevel )"), "200*");
    EXPECT_EQ(Text("Get(TextRulerVisible) & Get(StatusAreaState) & Get(LayoutViewState)"), "111");
    EXPECT_EQ(Text("Get ( WindowContentWidth )"), "1024");
    EXPECT_EQ(Text("Get ( FilePath )"), "file:/data/Sales.fmp12");
}

TEST_F(CalcTest, AnEnvironmentWithoutSessionUsesDefaults) {
    // An environment made without a context still answers with default settings and an empty $x.
    // Only a null environment is refused, with kCalcNoEnvironment.
    Env bare = MakeEnv(nullptr);
    Evaluation e = Evaluate("Get ( WindowZoomLevel ) & $x", bare.get());
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(TextOf(e.value.get()), "100");
    EXPECT_EQ(Evaluate("1", nullptr).code, kCalcNoEnvironment);
}

TEST_F(CalcTest, CallFunctionSkipsTheCountCheck) {
    std::vector<DataValue> none;
    // CallFunction takes already evaluated values and applies no parameter count check, so T_Join
    // runs with none and answers "". The name is still looked up in any case, and an unknown name
    // still fails.
    Evaluation e = CallFunction("t_join", none, env.get()); // T_Join needs 1 to 3
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(TextOf(e.value.get()), "");
    std::vector<DataValue> four;
    for (const char* calc : {"1", "2", "3", "\"four\""})
        four.push_back(Eval(calc).value);
    EXPECT_EQ(TextOf(CallFunction("T_Join", four, env.get()).value.get()), "1|2|3|four");
    EXPECT_EQ(CallFunction("Nope", none, env.get()).code, kCalcUnknownFunction);
}

class CalcFiles : public CalcTest {
protected:
    void SetUp() override {
        CalcTest::SetUp();
        // The process id in the name keeps test processes running at the same time out of each
        // other's directory.
        dir = std::filesystem::temp_directory_path() / ("vell_calc_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Removed before the base TearDown, the reverse of the order in SetUp.
        std::filesystem::remove_all(dir);
        CalcTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path p = dir / name;
        // The stream is a temporary destroyed at the end of this statement, so the file is flushed
        // and closed before the test reads it.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    struct Stream {
        std::string type;
        std::string bytes;
    };

    // Lists each stream of a container value, in stored order, as its four-character type text and
    // its raw bytes.
    static std::vector<Stream> Streams(const HostData* data) {
        std::vector<Stream> streams;
        host::ConstBinaryDataRef binary = host::ConstDataRef(data).GetBinaryData();
        for (int32_t i = 0; i < binary.GetCount(); ++i) {
            std::vector<uint8_t> bytes = binary.GetBytes(i);
            streams.push_back(
                {vell::FourCC(binary.GetTypeCode(i)).Text(), std::string(bytes.begin(), bytes.end())});
        }
        return streams;
    }

    std::filesystem::path dir;
};

TEST_F(CalcFiles, FileEmbedsTheDataStreamTheNameAndThePictureSize) {
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\x40\0\0\0\xF0", 24);
    std::string path = Write("shot.png", png);
    Evaluation e = Eval("File ( \"" + path + "\" )");
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(host::ConstDataRef(e.value.get()).GetNativeType(), kNativeBinary);
    std::vector<Stream> streams = Streams(e.value.get());
    // Streams come in order: the file's bytes under their picture type, FNAM with the file name,
    // then SIZE with the picture's dimensions, which the test expects to be 320 by 240 for this
    // header. The value's text is the file name.
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0].type, "PNGf");
    EXPECT_EQ(streams[0].bytes, png);
    EXPECT_EQ(streams[1].type, "FNAM");
    EXPECT_EQ(streams[1].bytes, "shot.png");
    EXPECT_EQ(streams[2].type, "SIZE");
    int16_t width = 0, height = 0;
    host::ConstDataRef(e.value.get()).GetBinaryData().GetSIZEData(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(TextOf(e.value.get()), "shot.png");
}

// A picture file's first 512 bytes are a header the host does not store: the container holds the
// picture from its size word on, with the size of its frame. A picture without the header is kept whole.
TEST_F(CalcFiles, FileStoresAPictureWithoutItsFileHeader) {
    // Size word, frame (top 10, left 20, bottom 70, right 100), version 2 opcode, then the end.
    const std::string picture("\0\x20\0\x0A\0\x14\0\x46\0\x64\0\x11\x02\xFF\0\xFF", 16);
    const struct {
        const char* name;
        std::string file;
    } cases[] = {{"with header.pct", std::string(512, 'h') + picture}, {"bare.pict", picture}};
    // Both files must give the same picture bytes, since only the 512-byte header differs.
    for (const auto& c : cases) {
        Evaluation e = Eval("File ( \"" + Write(c.name, c.file) + "\" )");
        ASSERT_TRUE(e.ok()) << e.message;
        std::vector<Stream> streams = Streams(e.value.get());
        ASSERT_EQ(streams.size(), 3u) << c.name;
        EXPECT_EQ(streams[0].type, "PICT");
        EXPECT_EQ(streams[0].bytes, picture) << c.name;
        int16_t width = 0, height = 0;
        host::ConstDataRef(e.value.get()).GetBinaryData().GetSIZEData(width, height);
        // 80 is right minus left (100 - 20) and 60 is bottom minus top (70 - 10) of the frame
        // described above.
        EXPECT_EQ(width, 80);
        EXPECT_EQ(height, 60);
    }
}

TEST_F(CalcFiles, OtherFilesHaveNoSizeStream) {
    std::string path = Write("notes.txt", "hello");
    Evaluation e = Eval("File ( \"" + path + "\" )");
    ASSERT_TRUE(e.ok()) << e.message;
    std::vector<Stream> streams = Streams(e.value.get());
    ASSERT_EQ(streams.size(), 2u);
    // A file of no picture type is stored under FILE with no SIZE stream.
    EXPECT_EQ(streams[0].type, "FILE");
    EXPECT_EQ(streams[0].bytes, "hello");
    EXPECT_EQ(streams[1].type, "FNAM");

    // A picture too large for the 16-bit size stream goes without it.
    const std::string huge("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\x01\0\0\0\0\0\x10", 24);
    Evaluation big = Eval("File ( \"" + Write("huge.png", huge) + "\" )");
    ASSERT_TRUE(big.ok()) << big.message;
    // The data and FNAM streams remain; only SIZE is left out.
    EXPECT_EQ(Streams(big.value.get()).size(), 2u);
}

TEST_F(CalcFiles, FileRefHoldsOnlyTheReferenceText) {
    // The boot volume name is set for this call and cleared at the end of the test.
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", "Boot");
    Evaluation e = Eval("FileRef ( \"/home/a/b.txt\" )");
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(host::ConstDataRef(e.value.get()).GetNativeType(), kNativeBinary);
    // A reference carries no streams at all, only its text.
    EXPECT_TRUE(Streams(e.value.get()).empty());
    EXPECT_EQ(TextOf(e.value.get()), calc::ReferenceTextFor("/home/a/b.txt")); // its form: host_paths tests
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", nullptr);
}

TEST_F(CalcFiles, UnreadableFilesAreNamedInTheMessage) {
    // The temporary directory itself is passed, so the path exists but is not a plain file.
    Evaluation e = Eval("File ( \"" + dir.string() + "\" )");
    EXPECT_EQ(e.code, kCalcFile);
    EXPECT_NE(e.message.find("is not a plain file"), std::string::npos) << e.message;
}

} // namespace
} // namespace hostapi
