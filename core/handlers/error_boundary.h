// The error boundary of the functions that report through the last-error record. A wrapper generated
// per function from the registration table starts the record under the function's name, checks the
// parameter count, reads the parameters of a standard kind and calls the body, which answers a Status
// (filling the result container it is handed, where it answers a container); these finish that answer
// once. A body is handed neither the record nor the result text, so it cannot finish its errors itself.
#pragma once

#include "base/status.h"
#include "core/handlers/parameters.h"
#include "hostapi/types.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Ok when the number of parameters lies within min and max (max -1: no limit); else -50 with the message.
Status CheckParameterCountWithin(const HostDataVect* parms, int32_t min, int32_t max, const char* message);

// The failure with its message after the code's own text ("Wrong parameter(s). <message>"), as the
// functions that name the code before their sentence report it (a code without a text leaves the blank
// before the message, as the record's scripts have always read it).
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
// The result := the record's "$code:message", cut to `maxCharacters`.
void AnswerRecordText(HostData* result, size_t maxCharacters);
// The result := the text.
void AnswerText(HostData* result, std::string_view text);
// Starts the record under the function's name.
void BeginRecord(const char* functionName);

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
    const Result<std::string> text = body();
    boundary::RecordFailureOf(text.status());
    boundary::AnswerText(result, text ? *text : std::string_view());
    return 0;
}

// Runs a body that answers a text, and records its outcome either way: a success as code 0 (the record
// reads "No error." after the function's name), a failure answering an empty text. Answers 0.
template <std::invocable Body>
int16_t FinishRecordTextOutcome(const char* functionName, HostData* result, Body&& body) {
    boundary::BeginRecord(functionName);
    const Result<std::string> text = body();
    boundary::RecordOutcome(text.status());
    boundary::AnswerText(result, text ? *text : std::string_view());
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

} // namespace vell
