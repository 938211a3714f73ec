// The error boundary. A wrapper generated per function from the registration table checks the parameter
// count, reads the parameters of a standard kind and calls the body, which answers a Status or its
// answer (filling the result container it is handed, where it answers a container); these finish that
// answer once, as the function reports its failures: in the last-error record (the record is begun under
// the function's name) or as the error result "$code:message" in place of its answer. A body is handed
// neither the record nor the result text, so it cannot finish its errors itself.
#pragma once

#include "base/status.h"
#include "core/handlers/parameters.h"
#include "hostapi/types.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vell {

// The result a body is handed: a container it fills (ContainerResult) or a result it sets as it likes
// (AnyResult); the two are distinct types so that a body's signature says which its wrapper finishes.
template <class Answer>
class HandedResult {
public:
    explicit HandedResult(HostData* data) : data_(data) {}
    HostData* get() const { return data_; }

private:
    HostData* data_;
};
using ContainerResult = HandedResult<struct ContainerAnswer>;
using AnyResult = HandedResult<struct AnyAnswer>;

// Ok when the number of parameters lies within min and max (max -1: no limit); else the code (-50 where
// the function reports in the record, 20100 where it reports in its result) with the message.
Status CheckParameterCountWithin(const HostDataVect* parms, int32_t min, int32_t max, const char* message,
                                 int32_t code = err::kParamError);

// A result container that a body filled: the fault the answer carries despite its success (its source
// was decoded though its data ended early), which goes to the last-error record under the function's
// name so that the answer is not taken for a whole one; Ok for an answer without a fault.
struct Filled {
    Status fault;
};

// What a body of a function that reports its failures in its result answers: its answer, or the failure
// that its wrapper answers as the error result "$code:message". A failed Status is such a failure, and an
// Ok Status the empty answer. A failure with code 0 ("$0:Cancel" of a cancelled dialog), which a Status
// cannot be, is made with FailureWithCode0.
template <class Answer>
class ResultAnswer {
public:
    ResultAnswer(Answer answer) : state_(std::move(answer)) {} // NOLINT(google-explicit-constructor)
    ResultAnswer(Status failure) {                             // NOLINT(google-explicit-constructor)
        if (failure.ok())
            state_ = Answer();
        else
            state_ = std::move(failure);
    }
    template <class T>
    requires std::constructible_from<Answer, T>
    ResultAnswer(Result<T> answer) // NOLINT(google-explicit-constructor)
        : ResultAnswer(answer ? ResultAnswer(Answer(std::move(answer).value()))
                              : ResultAnswer(answer.status())) {}

    static ResultAnswer FailureWithCode0(std::string message) {
        return FailureAsWritten(0, std::move(message));
    }
    // A failure whose message stands as written, an empty one included (no code's text in its place).
    static ResultAnswer FailureAsWritten(int32_t code, std::string message) {
        ResultAnswer failed{Answer()};
        failed.state_ = Status(code, std::move(message));
        failed.asWritten_ = true;
        return failed;
    }

    bool ok() const { return std::holds_alternative<Answer>(state_); }
    const Answer& value() const { return std::get<Answer>(state_); }
    // The failure's code and message (its own, or "" for the code's text); only for a failure.
    int32_t code() const { return std::get<Status>(state_).code(); }
    const std::string& message() const { return std::get<Status>(state_).message(); }
    bool asWritten() const { return asWritten_; }

private:
    std::variant<Answer, Status> state_; // a Status here is a failure, whatever its code
    bool asWritten_ = false;
};

// The failure with its message after the code's own text ("Wrong parameter(s). <message>"), as the
// functions that name the code before their sentence report it; a code without a text keeps the message
// alone.
Status AfterCodeText(const Status& failure);

// A parameter that could not be read as its kind: the cause's code, the sentence "Could not get parameter
// #<index + 1> as <kind>." and after it the cause's own message.
Status CouldNotGetParameter(const Status& cause, uint32_t index, std::string_view kind);

namespace boundary {

// The record := the outcome's code (0 for a success) and its message (or the code's text) after the
// function's name.
void RecordOutcome(const Status& outcome);
// RecordOutcome of a failure; a success leaves the record as it was begun.
void RecordFailureOf(const Status& outcome);
// The record := the text's failure (and, with recordSuccess, its success as code 0); the result := the
// text, or an empty text for a failure.
void RecordTextAnswer(HostData* result, const Result<std::string>& text, bool recordSuccess);
// The result := the record's "$code:message", cut to `maxCharacters`.
void AnswerRecordText(HostData* result, size_t maxCharacters);
// The result := the text.
void AnswerText(HostData* result, std::string_view text);
// Starts the record under the function's name.
void BeginRecord(const char* functionName);
// The result := the error result "$code:message" (an empty message: the code's text, none for code 0),
// cut to 199 bytes.
// A message as written stays as it is, even empty.
void AnswerErrorResult(HostData* result, int32_t code, const std::string& message, bool asWritten = false);
// The result := the text, as the result text is answered (in the result's own locale).
void AnswerResultText(HostData* result, std::string_view text);
// The record := the fault under the function's name, when there is one; the record is not touched
// otherwise.
void RecordFault(const char* functionName, const Status& fault);
// The result := the result text as the layers below the body left it.
void AnswerResultTextAsLeft(HostData* result);
// Empties the result text, which a container answer leaves unused.
void DropResultText();

} // namespace boundary

// Runs a body that answers a container: the result starts empty; a failure is recorded and leaves the
// result empty. Answers 0 (the host's answer).
template <std::invocable<ContainerResult> Body>
int16_t FinishRecordContainer(const char* functionName, HostData* result, Body&& body) {
    boundary::BeginRecord(functionName);
    ClearContainerResult(result);
    if (const Status done = body(ContainerResult(result)); !done) {
        boundary::RecordFailureOf(done);
        ClearContainerResult(result);
    }
    return 0;
}

// Runs a body that sets the result itself (or leaves it as the host gave it): a failure is recorded and
// leaves the result as the body left it. Answers 0.
template <std::invocable<AnyResult> Body>
int16_t FinishRecordAny(const char* functionName, HostData* result, Body&& body) {
    boundary::BeginRecord(functionName);
    boundary::RecordFailureOf(body(AnyResult(result)));
    return 0;
}

// Runs a body that answers a text: a failure is recorded and answers an empty text. Answers 0.
template <std::invocable Body>
int16_t FinishRecordText(const char* functionName, HostData* result, Body&& body) {
    boundary::BeginRecord(functionName);
    boundary::RecordTextAnswer(result, body(), false);
    return 0;
}

// Runs a body that answers a text, and records its outcome either way: a success as code 0 (the record
// reads "No error." after the function's name), a failure answering an empty text. Answers 0.
template <std::invocable Body>
int16_t FinishRecordTextOutcome(const char* functionName, HostData* result, Body&& body) {
    boundary::BeginRecord(functionName);
    boundary::RecordTextAnswer(result, body(), true);
    return 0;
}

// Runs a body that answers only its outcome: the record takes it (a success as code 0), and the result is
// the record's text, cut to `maxCharacters`. Answers 0.
template <std::invocable Body>
int16_t FinishRecordOutcome(const char* functionName, HostData* result, size_t maxCharacters, Body&& body) {
    boundary::BeginRecord(functionName);
    boundary::RecordOutcome(body());
    boundary::AnswerRecordText(result, maxCharacters);
    return 0;
}

// Runs a body of a function that reports in its result and answers a text: the result is the text, or the
// error result of its failure. The last-error record is not touched. Answers 0.
template <std::invocable Body>
int16_t FinishResultText(HostData* result, Body&& body) {
    const ResultAnswer<std::string> answer = body();
    if (answer.ok())
        boundary::AnswerResultText(result, answer.value());
    else
        boundary::AnswerErrorResult(result, answer.code(), answer.message(), answer.asWritten());
    return 0;
}

// Runs a body of a function that reports in its result and fills the result container: the result starts
// empty; a failure answers its error result in place of the container; a fault of a filled container is
// recorded under the function's name (the record is touched for nothing else). Answers 0.
template <std::invocable<ContainerResult> Body>
int16_t FinishResultContainer(const char* functionName, HostData* result, Body&& body) {
    ClearContainerResult(result);
    const ResultAnswer<Filled> answer = body(ContainerResult(result));
    if (!answer.ok()) {
        boundary::AnswerErrorResult(result, answer.code(), answer.message(), answer.asWritten());
        return 0;
    }
    boundary::RecordFault(functionName, answer.value().fault);
    boundary::DropResultText();
    return 0;
}

// What a body of a function that reports in its result answers when it has no answer of its own.
struct Done {};

// Runs a body of a function that reports in its result and answers only its success: the result is the
// result text as the layers below left it (empty, or the name of a file the user chose in a panel), or the
// error result of its failure. The last-error record is not touched. Answers 0.
template <std::invocable Body>
int16_t FinishResultDone(HostData* result, Body&& body) {
    const ResultAnswer<Done> answer = body();
    if (answer.ok())
        boundary::AnswerResultTextAsLeft(result);
    else
        boundary::AnswerErrorResult(result, answer.code(), answer.message(), answer.asWritten());
    return 0;
}

// What a body of a function that reports in its result and may set its result itself answers: a text to
// answer, or none (an Ok Status) where the body set the result.
using TextOrSet = std::optional<std::string>;

// Runs a body of a function that reports in its result and may set the result itself: the result is the
// text it answers, or what it set; a failure answers its error result in place of either. The last-error
// record is not touched. Answers 0.
template <std::invocable<AnyResult> Body>
int16_t FinishResultAny(HostData* result, Body&& body) {
    const ResultAnswer<TextOrSet> answer = body(AnyResult(result));
    if (!answer.ok())
        boundary::AnswerErrorResult(result, answer.code(), answer.message(), answer.asWritten());
    else if (answer.value())
        boundary::AnswerResultText(result, *answer.value());
    else
        boundary::DropResultText();
    return 0;
}

} // namespace vell
