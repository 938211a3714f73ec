// The last-error record: the message, the code and the context (the name of the running function) of
// the last failure of a function that reports through it. The record is a shared-memory format (it
// lives in the globals record that the plug-in and the agent share), so its layout is fixed: 1028 bytes,
// the same in 32-bit and 64-bit builds.
//
// Whenever a code or a message is set, the message becomes: the context, ": ", then the text. Messages
// and contexts hold at most 511 bytes; every cut keeps whole UTF-8 characters.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vell {

class KVSError {
public:
    static constexpr size_t kTextSize = 512;

    KVSError() { Clear(); }
    ~KVSError() { Clear(); }
    KVSError(const KVSError&) = default;
    KVSError& operator=(const KVSError&) = default;

    void Clear();
    // Context := the text (at most 511 bytes); null leaves it empty.
    void SetContext(const char* context);

    int32_t GetCode() const { return code; }
    int16_t GetShortCode() const { return static_cast<int16_t>(code); }
    const char* GetMessage() const { return message; }
    const char* GetContext() const { return context; }

    // Message := the table text of the code ("" for a code the table does not know).
    void SetMessageFromCode();
    // Message := context + ": " + message.
    void PrefixContext();
    // Code := n, message := context + ": " + the table text of n.
    void SetCode(int32_t n);
    KVSError& AssignCode(int32_t n);
    // Message := context + ": " + the text; the code is unchanged.
    void SetMessage(const char* text);
    // Message := message + " " + the text, when the text is not empty.
    void AppendMessage(const char* text);
    void Assign(const KVSError& other);

    bool CodeEquals(int32_t n) const { return code == n; }
    bool CodeEquals(uint32_t n) const { return static_cast<uint32_t>(code) == n; }
    bool CodeEquals(int64_t n) const { return code == n; }
    bool CodeDiffers(int32_t n) const { return !CodeEquals(n); }
    bool CodeDiffers(uint32_t n) const { return !CodeEquals(n); }
    bool CodeDiffers(int64_t n) const { return !CodeEquals(n); }

    char message[kTextSize];
    int32_t code;
    char context[kTextSize];
};

static_assert(std::is_standard_layout_v<KVSError>);
static_assert(sizeof(KVSError) == 1028);
static_assert(offsetof(KVSError, message) == 0);
static_assert(offsetof(KVSError, code) == 512);
static_assert(offsetof(KVSError, context) == 516);

// The English text of an error code; "" for a code the table does not know.
const char* ErrorMessageForCode(int32_t code);

// The record of the globals record (or, while no globals record is set, a process-local stand-by record
// so that nothing crashes before the record exists).
KVSError* GetLastErrorRecord();
// Clears the record, sets its context to the function's name and answers it.
KVSError& BeginErrorContext(const char* functionName);
// The body of a function that is not built yet: records -4 "Feature is not implemented yet." under the
// function's name; answers 0.
int16_t RecordNotImplemented(const char* functionName);
// The handler boundary of the functions that report through the record: the failure's code, then its
// own message (after the context) when it has one, else the code's text.
void RecordFailure(KVSError& record, const Status& failure);
// The boundary of a call that ran out of memory: the record := -108 and its text after the context the
// call set. Written in place, without allocating, so that it holds while memory is still short.
void RecordMemoryFull() noexcept;
int32_t GetLastErrorCode();
const char* GetLastErrorMessage();
// The buffer := "$%d:%s" of the record's code and message, cut to the buffer's size.
void FormatLastError(char* buffer, size_t size);
std::string FormatLastError();

// Core Audio's four-character status codes in the program's numbering: -80001 to -80024 for the known
// ones, -80000 for any other positive status; zero and negative statuses are unchanged.
int32_t MapCoreAudioStatus(int32_t status);

} // namespace vell
