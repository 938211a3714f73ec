/*
 * Holds the non-template parts of the error boundary: a parameter-count check, two message
 * builders and the boundary functions. The record functions reach the shared last-error record
 * through GetLastErrorRecord, so BeginRecord must run first to clear it and set the function's
 * name. The result functions set the shared result text and then return it into the host's data.
 */
#include "core/handlers/error_boundary.h"

#include "core/handlers/result_text.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"

#include <string>
#include <vector>

namespace vell {

Status CheckParameterCountWithin(const HostDataVect* parms, int32_t min, int32_t max, const char* message,
                                 int32_t code) {
    const int64_t count = ParameterCount(parms);
    // A negative max means no upper limit: min 1 and max 1 with two parameters fail.
    if (count < min || (max >= 0 && count > max))
        return Status(code, message);
    return Status::Ok();
}

Status AfterCodeText(const Status& failure) {
    const std::string_view codeText = ErrorMessageForCode(failure.code());
    // Code -50 with "Could not get parameter #1 as sound." gives "Wrong parameter(s). Could not
    // get parameter #1 as sound."
    if (failure.message().empty() || codeText.empty())
        return failure;
    return Status(failure.code(), std::string(codeText) + " " + failure.message());
}

Status CouldNotGetParameter(const Status& cause, uint32_t index, std::string_view kind) {
    // The index counts from zero but is shown from one: index 0 reads "#1".
    std::string message = "Could not get parameter #" + std::to_string(index + 1) + " as ";
    message.append(kind).append(".");
    if (!cause.message().empty())
        message += " " + cause.message();
    return Status(cause.code(), std::move(message));
}

namespace boundary {

void BeginRecord(const char* functionName) {
    BeginErrorContext(functionName);
}

void RecordOutcome(const Status& outcome) {
    KVSError& record = *GetLastErrorRecord();
    // Success stores code 0, whose text follows the context, e.g. "Vell_StopSound: No error.".
    if (outcome)
        record.AssignCode(err::kNoError);
    else
        RecordFailure(record, outcome);
}

void RecordFailureOf(const Status& outcome) {
    if (!outcome)
        RecordOutcome(outcome);
}

void RecordTextAnswer(HostData* result, const Result<std::string>& text, bool recordSuccess) {
    if (recordSuccess)
        RecordOutcome(text.status());
    else
        RecordFailureOf(text.status());
    // A failure answers the empty text.
    AnswerText(result, text ? *text : std::string_view());
}

void AnswerRecordText(HostData* result, size_t maxCharacters) {
    // One byte more than the limit, for the terminating zero.
    std::vector<char> text(maxCharacters + 1);
    FormatLastError(text.data(), text.size());
    AnswerText(result, text.data());
}

void AnswerText(HostData* result, std::string_view text) {
    host::DataRef(result).SetAsText(text, host::Locale(kLocaleCurrent));
}

void AnswerErrorResult(HostData* result, int32_t code, const std::string& message, bool asWritten) {
    // As written, the message goes out verbatim in the native encoding; otherwise it is built from
    // the Status.
    if (asWritten)
        SetErrorResult(code, message.c_str(), kNativeEncoding);
    else
        SetErrorResult(Status(code, message));
    ReturnResultText(result);
}

void AnswerResultText(HostData* result, std::string_view text) {
    SetResultText(std::string(text).c_str(), kNativeEncoding);
    ReturnResultText(result);
}

void RecordFault(const char* functionName, const Status& fault) {
    // The record is begun only for a fault, so a whole answer leaves it untouched.
    if (!fault.ok())
        RecordFailure(BeginErrorContext(functionName), fault);
}

void AnswerResultTextAsLeft(HostData* result) {
    ReturnResultText(result);
}

void DropResultText() {
    DiscardResultText();
}

} // namespace boundary
} // namespace vell
