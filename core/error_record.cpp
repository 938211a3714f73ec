/*
 * Keeps the last-error record: a code plus message and context texts in fixed 512-byte fields.
 * BeginErrorContext clears it and stores the function name as context. SetCode and SetMessage then
 * write the message after that context. The record lives in the shared globals when they exist,
 * otherwise in a local standby. Formatters render it as "$code:message", and MapCoreAudioStatus
 * turns positive four-character statuses into negative codes.
 */
#include "core/error_record.h"

#include "core/globals.h"
#include "core/safe_strings.h"

#include <cstdio>
#include <cstring>

namespace vell {
namespace {

// An inclusive range of codes sharing one text; the first row whose range holds the code wins.
struct ErrorMessageRow {
    int32_t low;
    int32_t high;
    const char* text;
};

// Each ERROR_MESSAGE entry in the included table becomes one row.
#define ERROR_MESSAGE(low, high, text) {low, high, text},
constexpr ErrorMessageRow kErrorMessages[] = {
#include "core/error_messages.inc"
};
#undef ERROR_MESSAGE

// Stores text into a 512-byte field, cut to 511 bytes on a character boundary.
void StoreText(char (&field)[KVSError::kTextSize], const std::string& text) {
    // Zeroing the whole field before the copy leaves at least one terminating zero, since at most
    // 511 bytes are kept.
    size_t kept = Utf8PrefixLength(text.data(), text.size(), KVSError::kTextSize - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), kept);
}

KVSError& StandbyRecord() {
    static KVSError record;
    return record;
}

} // namespace

void KVSError::Clear() {
    // Zeroes every byte: code 0 and empty message and context.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void KVSError::SetContext(const char* text) {
    StoreText(context, text == nullptr ? std::string() : std::string(text));
}

void KVSError::SetMessageFromCode() {
    StoreText(message, ErrorMessageForCode(code));
}

// With context "Vell_Get" and message "Invalid tag.", the result is "Vell_Get: Invalid tag.".
void KVSError::PrefixContext() {
    // Built in a separate string: the message is both source and destination.
    StoreText(message, std::string(context) + ": " + message);
}

// The code's text must be stored before the context is put in front of it.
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

// Joins with one space and does not add the context again; null or empty text leaves the message
// unchanged.
void KVSError::AppendMessage(const char* text) {
    if (text == nullptr || *text == '\0')
        return;
    StoreText(message, std::string(message) + " " + text);
}

void KVSError::Assign(const KVSError& other) {
    // Copying onto itself is skipped, because memcpy needs separate regions.
    if (&other != this)
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
}

const char* ErrorMessageForCode(int32_t code) {
    for (const ErrorMessageRow& row : kErrorMessages) {
        if (code >= row.low && code <= row.high)
            return row.text;
    }
    // A code in no range has the empty text, so the message becomes the context alone.
    return "";
}

KVSError* GetLastErrorRecord() {
    VELLARIONGLOBALS* globals = SharedGlobals();
    // Without shared globals, every caller shares the local standby record instead.
    return globals != nullptr ? &globals->lastError : &StandbyRecord();
}

KVSError& BeginErrorContext(const char* functionName) {
    KVSError& record = *GetLastErrorRecord();
    record.Clear();
    record.SetContext(functionName);
    return record;
}

int32_t GetLastErrorCode() {
    return GetLastErrorRecord()->GetCode();
}

const char* GetLastErrorMessage() {
    return GetLastErrorRecord()->GetMessage();
}

void FormatLastError(char* buffer, size_t size) {
    const KVSError& record = *GetLastErrorRecord();
    SafeStrPrintf(buffer, size, "$%d:%s", record.GetCode(), record.GetMessage());
}

std::string FormatLastError() {
    const KVSError& record = *GetLastErrorRecord();
    char head[16];
    // Sixteen bytes hold "$", any int32 and ":" with the terminator.
    std::snprintf(head, sizeof head, "$%d:", record.GetCode());
    return head + std::string(record.GetMessage());
}

int32_t MapCoreAudioStatus(int32_t status) {
    struct FourCharStatus {
        uint32_t status;
        int32_t code;
    };
    static constexpr FourCharStatus kStatuses[] = {
        {0x73746F70, -80001}, // stop
        {0x77686174, -80002}, // what
        {0x77686F3F, -80003}, // who?
        {0x2173697A, -80004}, // !siz
        {0x6E6F7065, -80005}, // nope
        {0x216F626A, -80006}, // !obj
        {0x21646576, -80007}, // !dev
        {0x21737472, -80008}, // !str
        {0x756E6F70, -80009}, // unop
        {0x21646174, -80010}, // !dat
        {0x21686F67, -80011}, // !hog
        {0x7768743F, -80012}, // wht?
        {0x7479703F, -80013}, // typ?
        {0x666D743F, -80014}, // fmt?
        {0x7074793F, -80015}, // pty?
        {0x70726D3F, -80017}, // prm?
        {0x6F70746D, -80018}, // optm
        {0x63686B3F, -80020}, // chk?
        {0x6F66663F, -80021}, // off?
        {0x70636B3F, -80022}, // pck?
        {0x6474613F, -80023}, // dta?
        {0x6F703F3F, -80024}, // op??
    };
    // Zero and negative statuses are already codes and pass through unchanged.
    if (status <= 0)
        return status;
    for (const FourCharStatus& known : kStatuses) {
        if (static_cast<uint32_t>(status) == known.status)
            return known.code;
    }
    // A positive status not in the table maps to -80000.
    return -80000;
}

} // namespace vell
