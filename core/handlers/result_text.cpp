/*
 * Keeps one process-wide host text as the result under construction. The Set and Append functions
 * write into it, ReturnResultText moves it into the host's result and empties it, and
 * SetErrorResult writes the "$code:message" form into it. Any accessor creates the text on first
 * use, so CreateResultText only forces that early. DeleteResultText and ShutdownCleanup drop it
 * until the next use recreates it.
 */
#include "core/handlers/result_text.h"

#include "core/shared/error_record.h"
#include "core/texts/safe_strings.h"
#include "hostapi/host.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace vell {
namespace {

// Held in an optional so that it can be destroyed at shutdown and emplaced again later.
std::optional<host::Text>& TheResultText() {
    static std::optional<host::Text> text;
    return text;
}

host::Text& ResultTextObject() {
    std::optional<host::Text>& text = TheResultText();
    if (!text)
        text.emplace();
    return *text;
}

} // namespace

void CreateResultText() {
    ResultTextObject();
}

void DeleteResultText() {
    TheResultText().reset();
}

void ShutdownCleanup() {
    DeleteResultText();
}

void AppendResultText(const char* text, uint32_t encoding) {
    if (text == nullptr)
        return;
    host::Text piece(std::string_view(text), static_cast<int32_t>(encoding));
    ResultTextObject().AppendText(piece);
}

void SetResultText(const char* text, uint32_t encoding) {
    // DeleteText(0) clears from the first character, so a Set is a clear followed by an append; a
    // null text leaves the result empty.
    ResultTextObject().DeleteText(0);
    AppendResultText(text, encoding);
}

void AppendResultUnicode(const char16_t* text) {
    if (text == nullptr)
        return;
    host::Text piece{std::u16string_view(text)};
    ResultTextObject().AppendText(piece);
}

void SetResultUnicode(const char16_t* text) {
    ResultTextObject().DeleteText(0);
    AppendResultUnicode(text);
}

uint32_t GetResultTextSize() {
    return ResultTextObject().GetSize();
}

void GetResultTextBytes(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0)
        return;
    (void)SafeStrCopy(buffer, size, ResultTextObject().ToUTF8().c_str());
}

int16_t ReturnResultText(HostData* result) {
    host::DataRef data(result);
    host::Locale locale(data.GetLocale());
    // The text is emptied even when the host reports a failing status, so a result is handed out
    // only once.
    int16_t status = data.SetAsText(ResultTextObject(), locale, kNativeText);
    ResultTextObject().DeleteText(0);
    return status;
}

void SetErrorResult(int32_t code, const char* message, uint32_t encoding) {
    // The 200 bytes bound the whole "$code:message" text, so a long message is cut here.
    char text[200];
    (void)SafeStrPrintf(text, sizeof text, "$%d:%s", code, message != nullptr ? message : "");
    SetResultText(text, encoding);
}

void SetErrorResult(const Status& failure, const char* message) {
    // For a success with neither a failure message nor handler words, the message is empty; only a
    // failed status reaches the error table.
    const char* text = !failure.message().empty()            ? failure.message().c_str()
                       : message != nullptr && *message != 0 ? message
                       : !failure.ok()                       ? ErrorMessageForCode(failure.code())
                                                             : "";
    SetErrorResult(failure.code(), text, kNativeEncoding);
}

bool CheckOrReport(const Status& status) {
    if (!status.ok())
        SetErrorResult(status);
    return status.ok();
}

// Testing the optional first means discarding never creates the text; any exception from the host
// text is swallowed to keep the noexcept promise.
void DiscardResultText() noexcept {
    try {
        if (TheResultText())
            TheResultText()->DeleteText(0);
    } catch (...) {
    }
}

} // namespace vell
