// The result text: one host text per process that a handler builds its text result in and hands to the
// host at its end, and the error form "$%d:%s" that result-style functions report failures with.
#pragma once

#include "base/status.h"
#include "hostapi/types.h"

#include <cstdint>

namespace vell {

// Encodings of the result-text operations: 0 the host's native encoding, 1 UTF-8, else a host encoding.
inline constexpr uint32_t kNativeEncoding = 0;
inline constexpr uint32_t kUTF8Encoding = 1;

void CreateResultText(); // at Init, when it does not exist yet
void DeleteResultText(); // at Shutdown
void ShutdownCleanup();  // what Shutdown (and a refused Init) releases: the result text

void SetResultText(const char* text, uint32_t encoding);
void AppendResultText(const char* text, uint32_t encoding);
void SetResultUnicode(const char16_t* text);
void AppendResultUnicode(const char16_t* text);
uint32_t GetResultTextSize();
void GetResultTextBytes(char* buffer, uint32_t size);

// result := the result text, as text in the result's own locale with the native type text; the result
// text is emptied. Answers the host's status of setting the result.
int16_t ReturnResultText(HostData* result);

// The result text := "$code:message", formatted into 200 bytes (cut to 199 at a character boundary).
void SetErrorResult(int32_t code, const char* message, uint32_t encoding);
// The handler boundary of the functions that answer failures as their result: the error result of a
// failure from below, with its own message or, when it has none, the handler's words for it, or when
// there are none either, the code's text from the error table ("$-108:Memory full error.").
void SetErrorResult(const Status& failure, const char* message = "");
// True for a success; a failure has become the error result.
bool CheckOrReport(const Status& status);

// Empties the result text without ever throwing (used when a handler failed half-way).
void DiscardResultText() noexcept;

} // namespace vell
