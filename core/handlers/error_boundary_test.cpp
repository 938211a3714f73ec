/*
 * These tests cover the error boundary that wraps handler bodies. They check parameter-count
 * checks, messages for unreadable parameters, and the code-text prefix. They also check the Finish
 * helpers that run a body lambda and settle its outcome. The record style (FinishRecordText,
 * FinishRecordContainer, FinishRecordOutcome) writes a failure to the last-error record under the
 * function's name. The result style (FinishResultText, FinishResultContainer, FinishResultDone,
 * FinishResultAny) answers a "$code:message" text and leaves the record alone. Tests of the result
 * style first plant an earlier failure, so an unchanged record can be compared afterwards.
 */
#include "core/handlers/error_boundary.h"

#include "core/handlers/result_text.h"
#include "core/shared/error_record.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using ErrorBoundaryTest = testing::HandlerTest;

// The number of streams in the container result; it reads 0 once a failure has cleared the
// container.
int32_t StreamCount(const host::Data& result) {
    return result.GetBinaryData().GetCount();
}

// A body that fills the result with one stream, then answers the outcome it is given.
Status FillThenAnswer(ContainerResult result, const Status& outcome) {
    // Adds one stream of 4 bytes, because sizeof counts the terminating NUL, and then answers the
    // given outcome, so a test can see whether a failure drops what the body wrote.
    host::BinaryData container;
    const char bytes[] = "abc";
    container.Add(host::QuadChar("snd "), sizeof bytes, bytes);
    host::DataRef(result.get()).SetBinaryData(container);
    return outcome;
}

TEST_F(ErrorBoundaryTest, CountsOutsideTheBoundsFailWithTheFunctionsMessage) {
    struct Case {
        int32_t min, max;
        bool ok;
    } cases[] = {{2, 2, true}, {3, 3, false}, {1, 2, true}, {0, 1, false}, {2, -1, true}, {3, -1, false}};
    host::DataVect two = Parameters({"a", "b"});
    for (const Case& c : cases) {
        // Without a fifth argument a failed count takes the code kParamError and the caller's
        // message verbatim.
        const Status checked = CheckParameterCountWithin(two.get(), c.min, c.max, "Give it 3.");
        EXPECT_EQ(checked.ok(), c.ok) << c.min << ".." << c.max;
        if (!c.ok) {
            EXPECT_EQ(checked.code(), err::kParamError);
            EXPECT_EQ(checked.message(), "Give it 3.");
        }
    }
}

TEST_F(ErrorBoundaryTest, AFunctionThatReportsInItsResultFailsACountWithItsOwnCode) {
    host::DataVect two = Parameters({"a", "b"});
    // The fifth argument replaces the default code, for functions that report a bad count in their
    // result.
    const Status checked =
        CheckParameterCountWithin(two.get(), 1, 1, "Requires exactly one parameter", err::kParameterCount);
    EXPECT_EQ(checked.code(), err::kParameterCount);
    EXPECT_EQ(checked.message(), "Requires exactly one parameter");
}

TEST_F(ErrorBoundaryTest, AParameterThatCannotBeReadSaysWhichAndKeepsItsCause) {
    // The index is zero-based, so index 1 reads "#2". A cause without a message adds nothing,
    // while a cause with one is appended after a blank and keeps its code.
    EXPECT_EQ(CouldNotGetParameter(Status(err::kParamError), 1, "time").message(),
              "Could not get parameter #2 as time.");
    const Status withCause = CouldNotGetParameter(Status(-43, "No such file."), 0, "sound");
    EXPECT_EQ(withCause.code(), -43);
    EXPECT_EQ(withCause.message(), "Could not get parameter #1 as sound. No such file.");
}

TEST_F(ErrorBoundaryTest, AMessageAfterTheCodesTextKeepsACodeWithoutMessageAsItIs) {
    // The code's standard text comes first, then one blank, then the message; a code with no
    // message gives an empty message rather than the bare text.
    EXPECT_EQ(AfterCodeText(Status(-50, "Look here.")).message(),
              std::string(ErrorMessageForCode(-50)) + " Look here.");
    EXPECT_EQ(AfterCodeText(Status(-50)).message(), "");
    // A code without a text of its own: the message alone, so that one blank follows the context.
    EXPECT_EQ(AfterCodeText(Status(-5246, "Could not display waveform.")).message(),
              "Could not display waveform.");
    // Only the message changes; the code passes through unchanged.
    EXPECT_EQ(AfterCodeText(Status(-50, "Look here.")).code(), -50);
}

TEST_F(ErrorBoundaryTest, ATextBodysFailureIsRecordedAndAnswersAnEmptyText) {
    host::Data result;
    // On success the text is the answer and the record reads code 0.
    FinishRecordText("Vell_GetSoundInfo", result.get(),
                     []() -> Result<std::string> { return std::string("Format: WAVE"); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "Format: WAVE");
    EXPECT_EQ(GetLastErrorCode(), 0);
    // On failure the result is emptied, and the record formats as "$code:context: message".
    FinishRecordText("Vell_GetSoundInfo", result.get(),
                     []() -> Result<std::string> { return Status(-2010, "No."); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "");
    EXPECT_EQ(FormatLastError(), "$-2010:Vell_GetSoundInfo: No.");
}

TEST_F(ErrorBoundaryTest, AContainerBodysFailureIsRecordedOnceAndLeavesTheResultEmpty) {
    host::Data result;
    // A record left by another function shows that a failing call overwrites both context and
    // code.
    GetLastErrorRecord()->SetContext("Vell_Earlier");
    GetLastErrorRecord()->AssignCode(-1);
    EXPECT_EQ(
        FinishRecordContainer("Vell_AppendSound", result.get(),
                              [](ContainerResult r) { return FillThenAnswer(r, Status(-43, "Gone.")); }),
        0);
    // The stream FillThenAnswer added was dropped, and the boundary still returns 0 to the host.
    EXPECT_EQ(StreamCount(result), 0);
    EXPECT_EQ(FormatLastError(), "$-43:Vell_AppendSound: Gone.");

    // A status without a message makes the record fall back to the code's standard text.
    EXPECT_EQ(FinishRecordContainer("Vell_MixSounds", result.get(),
                                    [](ContainerResult r) { return FillThenAnswer(r, Status(-108)); }),
              0);
    EXPECT_EQ(FormatLastError(), std::string("$-108:Vell_MixSounds: ") + ErrorMessageForCode(-108));

    // A success keeps what the body wrote, and the record begun under the function's name stays clear.
    FinishRecordContainer("Vell_MixSounds", result.get(),
                          [](ContainerResult r) { return FillThenAnswer(r, Status::Ok()); });
    EXPECT_EQ(StreamCount(result), 1);
    EXPECT_EQ(GetLastErrorCode(), 0);
    EXPECT_STREQ(GetLastErrorRecord()->GetContext(), "Vell_MixSounds");
}

TEST_F(ErrorBoundaryTest, AnOutcomeIsRecordedAndAnsweredAsTheRecordsTextCutToItsLength) {
    host::Data result;
    // With 127 bytes of room, the answer is the whole formatted record, "$0:Vell_StopSound: " plus
    // the text for 0.
    FinishRecordOutcome("Vell_StopSound", result.get(), 127, [] { return Status::Ok(); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), FormatLastError());
    EXPECT_EQ(GetLastErrorCode(), 0);

    const std::string sentence(300, 'x');
    // The limit of 20 cuts the record to exactly "$-50:Vell_PlayPause:", which is 5 + 14 + 1 = 20
    // characters, so not one character of the sentence survives.
    FinishRecordOutcome("Vell_PlayPause", result.get(), 20, [&] { return Status(-50, sentence); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "$-50:Vell_PlayPause:");
    EXPECT_EQ(GetLastErrorCode(), -50);
}

// The record as an earlier function left it: the result style must not touch it.
void RecordAnEarlierFailure() {
    // BeginErrorContext returns the record, so the code can be assigned in one chain.
    BeginErrorContext("Vell_Earlier").AssignCode(-1);
}

TEST_F(ErrorBoundaryTest, AResultTextBodyAnswersItsTextOrItsErrorResultAndLeavesTheRecord) {
    const std::string longSentence(300, 'x');
    // In the result style no function name appears. FailureWithCode0 yields "$0:", and
    // FailureAsWritten keeps "$-50:" without adding the code's text. An Ok status answers an empty
    // text, and the "cut" case stops at 199 characters, that is "$20100:" plus 192 x's.
    struct Case {
        const char* name;
        ResultAnswer<std::string> answer;
        std::string expected;
    } cases[] = {
        {"text", std::string("Height (px): 2"), "Height (px): 2"},
        {"failure with its message", Status(-43, "Could not find referenced image file"),
         "$-43:Could not find referenced image file"},
        {"failure without a message", Status(-108), std::string("$-108:") + ErrorMessageForCode(-108)},
        {"code 0", ResultAnswer<std::string>::FailureWithCode0("Cancel"), "$0:Cancel"},
        {"as written", ResultAnswer<std::string>::FailureAsWritten(-50, ""), "$-50:"},
        {"cut", Status(20100, longSentence), ("$20100:" + longSentence).substr(0, 199)},
        {"an empty answer", Status::Ok(), ""},
    };
    for (const Case& c : cases) {
        RecordAnEarlierFailure();
        host::Data result;
        // The boundary returns 0 even for a failed answer; the failure travels only in the result
        // text.
        EXPECT_EQ(FinishResultText(result.get(), [&] { return c.answer; }), 0) << c.name;
        EXPECT_EQ(result.GetAsText().ToUTF8(), c.expected) << c.name;
        // Every case leaves the planted -1 record exactly as it was.
        EXPECT_EQ(FormatLastError(), "$-1:Vell_Earlier: " + std::string(ErrorMessageForCode(-1))) << c.name;
        // The pending result text is consumed by each call, whatever the outcome.
        EXPECT_EQ(GetResultTextSize(), 0u) << c.name;
    }
}

TEST_F(ErrorBoundaryTest, AResultContainerBodyKeepsItsStreamsOrAnswersItsErrorResult) {
    RecordAnEarlierFailure();
    const std::string earlier = FormatLastError();
    host::Data result;
    SetResultText("left over", kNativeEncoding);
    FinishResultContainer("Vell_ConvertImage", result.get(), [](ContainerResult r) -> ResultAnswer<Filled> {
        return FillThenAnswer(r, Status::Ok());
    });
    EXPECT_EQ(StreamCount(result), 1);
    EXPECT_EQ(GetResultTextSize(), 0u);
    EXPECT_EQ(FormatLastError(), earlier);

    // A failure after the body began to fill the container answers the error result alone.
    FinishResultContainer("Vell_ConvertImage", result.get(), [](ContainerResult r) -> ResultAnswer<Filled> {
        // A failure replaces the streams already written with the error text alone.
        return FillThenAnswer(r, Status(20100, "Requires either 2 or 11 parameters"));
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "$20100:Requires either 2 or 11 parameters");
    EXPECT_EQ(FormatLastError(), earlier);

    FinishResultContainer("Vell_InsertImage", result.get(), [](ContainerResult) {
        return ResultAnswer<Filled>::FailureWithCode0("Source must be a file to import by reference");
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "$0:Source must be a file to import by reference");
}

TEST_F(ErrorBoundaryTest, AFilledContainersFaultGoesToTheRecordAndKeepsTheAnswer) {
    RecordAnEarlierFailure();
    host::Data result;
    // A Filled answer carrying a fault keeps the streams. Unlike a failed answer, its status goes
    // to the record under the function's name.
    FinishResultContainer("Vell_TApply", result.get(), [](ContainerResult r) -> ResultAnswer<Filled> {
        (void)FillThenAnswer(r, Status::Ok());
        return Filled{Status(-39, "The image data ended early")};
    });
    EXPECT_EQ(StreamCount(result), 1);
    EXPECT_EQ(FormatLastError(), "$-39:Vell_TApply: The image data ended early");
}

// A body that answers only its success answers the result text as the layers below left it (a panel's
// chosen name), and its failure the error result in its place.
TEST_F(ErrorBoundaryTest, AResultDoneBodyAnswersTheResultTextAsLeftOrItsErrorResult) {
    RecordAnEarlierFailure();
    const std::string earlier = FormatLastError();
    host::Data result;
    // Nothing was set, so the answer is an empty text.
    FinishResultDone(result.get(), [] { return ResultAnswer<Done>(Status::Ok()); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "");
    FinishResultDone(result.get(), [] {
        // The text set here is what FinishResultDone answers on success.
        SetResultText("p.jpg", kUTF8Encoding);
        return ResultAnswer<Done>(Done());
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "p.jpg");
    FinishResultDone(result.get(), [] {
        SetResultText("p.jpg", kUTF8Encoding);
        return ResultAnswer<Done>(Status(-43, "Source item not found"));
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "$-43:Source item not found");
    // Even on failure the pending result text is consumed.
    EXPECT_EQ(GetResultTextSize(), 0u);
    EXPECT_EQ(FormatLastError(), earlier);
}

// A body that may set the result itself: what it set stays (the result text left over is dropped), a text it
// answers is the result, and a failure answers its error result in place of what it set.
TEST_F(ErrorBoundaryTest, AResultAnyBodyKeepsWhatItSetOrAnswersItsTextOrItsErrorResult) {
    RecordAnEarlierFailure();
    const std::string earlier = FormatLastError();
    host::Data result;
    SetResultText("left over", kNativeEncoding);
    FinishResultAny(result.get(), [](AnyResult r) -> ResultAnswer<TextOrSet> {
        // The value the body set stays, and the left-over text is dropped.
        host::DataRef(r.get()).SetAsNumber(host::FixPt(7));
        return TextOrSet();
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "7");
    EXPECT_EQ(GetResultTextSize(), 0u);

    // A text answer becomes the result.
    FinishResultAny(result.get(), [](AnyResult) -> ResultAnswer<TextOrSet> { return TextOrSet("a text"); });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "a text");

    FinishResultAny(result.get(), [](AnyResult r) -> ResultAnswer<TextOrSet> {
        host::DataRef(r.get()).SetAsNumber(host::FixPt(7));
        // A failure's error text replaces the number the body had set.
        return Status(-43, "Could not find referenced file");
    });
    EXPECT_EQ(result.GetAsText().ToUTF8(), "$-43:Could not find referenced file");
    EXPECT_EQ(FormatLastError(), earlier);
}

} // namespace
} // namespace vell
