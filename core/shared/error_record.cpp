/*
 * Implements the last-error record and its lookups. Error texts come from an included table of
 * inclusive code ranges. Every text is stored into a fixed 512-byte field, cut on a UTF-8
 * character boundary. The record used is the one in the shared globals, or a process-local
 * stand-by record while no globals are set. A call normally starts with BeginErrorContext, which
 * clears the record and sets the context; then AssignCode, SetMessage or RecordFailure write a
 * message of the form "context: text". MapCoreAudioStatus folds four-character statuses into the
 * program's negative codes.
 */
#include "core/shared/error_record.h"

#include "base/fourcc.h"
#include "core/shared/globals.h"
#include "core/texts/safe_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vell {
namespace {

// One table row covers the codes from low to high, both included; ErrorMessageForCode answers the
// first matching row in table order.
struct ErrorMessageRow {
    int32_t low;
    int32_t high;
    const char* text;
};

// Each ERROR_MESSAGE line of the included list expands to one row initializer with its trailing
// comma.
#define ERROR_MESSAGE(low, high, text) {low, high, text},
constexpr ErrorMessageRow kErrorMessages[] = {
#include "core/error_messages.inc"
};
#undef ERROR_MESSAGE

// Stores text into a 512-byte field, cut to 511 bytes on a character boundary.
void StoreText(char (&field)[KVSError::kTextSize], const std::string& text) {
    // At most 511 bytes are kept, so the zeroed 512th byte always terminates the field.
    size_t kept = Utf8PrefixLength(text.data(), text.size(), KVSError::kTextSize - 1);
    // The whole field is zeroed first, so every byte after the kept text is NUL.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), kept);
}

// Function-local static, created on first use, so it exists even before any globals record is set.
KVSError& StandbyRecord() {
    static KVSError record;
    return record;
}

} // namespace

void KVSError::Clear() {
    // Zeroes the code and both text fields; the test ErrorRecordLayout.ClearZeroesAllBytes checks
    // all 1028 bytes.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void KVSError::SetContext(const char* text) {
    StoreText(context, text == nullptr ? std::string() : std::string(text));
}

// A code with no table row gives "", so after PrefixContext the message is just "context: ".
void KVSError::SetMessageFromCode() {
    StoreText(message, ErrorMessageForCode(code));
}

void KVSError::PrefixContext() {
    // Built in a separate string: the message is both source and destination.
    StoreText(message, std::string(context) + ": " + message);
}

// The order matters: the table text must be in the message before PrefixContext puts the context
// in front. For example, context "F" with code -43 gives "F: File was not found."
void KVSError::SetCode(int32_t n) {
    code = n;
    SetMessageFromCode();
    PrefixContext();
}

KVSError& KVSError::AssignCode(int32_t n) {
    SetCode(n);
    return *this;
}

void KVSError::SetMessage(const char* text) {
    StoreText(message, text == nullptr ? std::string() : std::string(text));
    PrefixContext();
}

void KVSError::AppendMessage(const char* text) {
    if (text == nullptr || *text == '\0')
        return;
    // A code without a text of its own leaves the message ending in the context's ": ", whose blank
    // separates the text already.
    const std::string before(message);
    // "F: Failed." plus "(disk)" gives "F: Failed. (disk)", while "F: " plus a text gets no second
    // blank.
    const bool separated = !before.empty() && before.back() == ' ';
    StoreText(message, before + (separated ? "" : " ") + text);
}

void KVSError::Assign(const KVSError& other) {
    // Self-assignment is skipped because memcpy needs its source and destination not to overlap.
    if (&other != this)
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
}

const char* ErrorMessageForCode(int32_t code) {
    for (const ErrorMessageRow& row : kErrorMessages) {
        // For example, -110 and -117 both give the same memory text in the tests, while -118 gives
        // "".
        if (code >= row.low && code <= row.high)
            return row.text;
    }
    // An unknown code gives the empty text rather than null, so callers can always print it.
    return "";
}

KVSError* GetLastErrorRecord() {
    VELLARIONGLOBALS* globals = SharedGlobals();
    // While no globals record is set, the stand-by record keeps error reporting working.
    return globals != nullptr ? &globals->lastError : &StandbyRecord();
}

KVSError& BeginErrorContext(const char* functionName) {
    KVSError& record = *GetLastErrorRecord();
    // After clearing, the code is 0 and the message is empty, so a call that succeeds leaves only
    // its context behind.
    record.Clear();
    record.SetContext(functionName);
    return record;
}

int16_t RecordNotImplemented(const char* functionName) {
    // The record's code becomes err::kNotImplemented; the 0 answered is the function's result, not
    // that code.
    BeginErrorContext(functionName).AssignCode(err::kNotImplemented);
    return 0;
}

void RecordFailure(KVSError& record, const Status& failure) {
    // AssignCode first sets the code's table text. A non-empty message of the failure then
    // replaces that text, still after the context.
    record.AssignCode(failure.code());
    if (!failure.message().empty())
        record.SetMessage(failure.message().c_str());
}

void RecordMemoryFull() noexcept {
    KVSError& record = *GetLastErrorRecord();
    // This path never builds a std::string; the message is formatted in a stack buffer and copied
    // into place.
    record.code = err::kMemoryFull;
    char message[KVSError::kTextSize];
    const int length = std::snprintf(message, sizeof message, "%s: %s", record.context,
                                     ErrorMessageForCode(err::kMemoryFull));
    // snprintf answers the length it would have written, so the result is clamped to the 511 bytes
    // the buffer holds. A negative result, meaning failure, keeps nothing.
    const size_t written = length < 0 ? 0 : std::min(size_t(length), sizeof message - 1);
    // The snprintf cut may split a character, so the bytes are cut again to whole UTF-8
    // characters.
    const size_t kept = Utf8PrefixLength(message, written, KVSError::kTextSize - 1);
    std::memset(record.message, 0, sizeof record.message);
    std::memcpy(record.message, message, kept);
}

int32_t GetLastErrorCode() {
    return GetLastErrorRecord()->GetCode();
}

const char* GetLastErrorMessage() {
    return GetLastErrorRecord()->GetMessage();
}

void FormatLastError(char* buffer, size_t size) {
    const KVSError& record = *GetLastErrorRecord();
    (void)SafeStrPrintf(buffer, size, "$%d:%s", record.GetCode(), record.GetMessage());
}

std::string FormatLastError() {
    const KVSError& record = *GetLastErrorRecord();
    char head[16];
    // 16 bytes hold "$", an int32 of at most 11 characters, ":" and the NUL.
    std::snprintf(head, sizeof head, "$%d:", record.GetCode());
    return head + std::string(record.GetMessage());
}

int32_t MapCoreAudioStatus(int32_t status) {
    struct FourCharStatus {
        FourCC status;
        int32_t code;
    };
    static constexpr FourCharStatus kStatuses[] = {
        {FourCC("stop"), -80001}, {FourCC("what"), -80002}, {FourCC("who?"), -80003},
        {FourCC("!siz"), -80004}, {FourCC("nope"), -80005}, {FourCC("!obj"), -80006},
        {FourCC("!dev"), -80007}, {FourCC("!str"), -80008}, {FourCC("unop"), -80009},
        {FourCC("!dat"), -80010}, {FourCC("!hog"), -80011}, {FourCC("wht?"), -80012},
        {FourCC("typ?"), -80013}, {FourCC("fmt?"), -80014}, {FourCC("pty?"), -80015},
        {FourCC("prm?"), -80017}, {FourCC("optm"), -80018}, {FourCC("chk?"), -80020},
        {FourCC("off?"), -80021}, {FourCC("pck?"), -80022}, {FourCC("dta?"), -80023},
        {FourCC("op??"), -80024},
    };
    // Zero and negative statuses pass through unchanged, for example -43 stays -43.
    if (status <= 0)
        return status;
    for (const FourCharStatus& known : kStatuses) {
        // The status is compared as unsigned against the FourCC value; for example 0x73746F70
        // gives -80001 in the tests.
        if (static_cast<uint32_t>(status) == known.status.value())
            return known.code;
    }
    // Any other positive status, such as 1 or 0x7FFFFFFF, becomes -80000.
    return -80000;
}

} // namespace vell
