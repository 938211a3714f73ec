/*
 * Builds a platform alert description from C strings and runs it modally. Setup maps the type to a
 * style and checks the message and each title by converting them to the platform's string. It
 * keeps the alert only when all of them convert. Run moves the kept alert out, so each set-up runs
 * at most once; NewStandardAlert joins creation and Setup.
 */
#include "core/alerts/standard_alert.h"

#include "base/error_codes.h"
#include "core/texts/platform_strings.h"

namespace vell {
namespace {

// kAlertInformational and any unknown value both fall to the default.
platform::appkit::AlertStyle StyleOf(int16_t alertType) {
    switch (alertType) {
    case kAlertCritical:
        return platform::appkit::AlertStyle::Critical;
    case kAlertWarning:
        return platform::appkit::AlertStyle::Warning;
    default:
        return platform::appkit::AlertStyle::Informational;
    }
}

// The text when the platform's string can be made of it: none when it is not valid UTF-8.
std::optional<std::string> PlatformText(const char* text) {
    // Only the conversion's success is used; the returned text is a copy of the original bytes.
    platform::corefoundation::StringRef string;
    if (!CStringToCFString(text, string).ok())
        return std::nullopt;
    return std::string(text);
}

} // namespace

int16_t CStandardAlert::Setup(int16_t alertType, const char* message, const char* informativeText,
                              const char* button1, const char* button2, const char* button3) {
    // Cleared first so that a failed Setup leaves no earlier alert behind, and Run then answers
    // -1.
    alert_.reset();
    platform::appkit::Alert alert;
    alert.style = StyleOf(alertType);
    // A null message becomes the empty text, which always converts.
    std::optional<std::string> messageText = PlatformText(message != nullptr ? message : "");
    if (!messageText)
        return err::kUnknownError4960;
    alert.messageText = std::move(*messageText);
    if (informativeText != nullptr)
        alert.informativeText = PlatformText(informativeText).value_or("");
    // Null titles are skipped, so buttons are numbered among those given: "OK", null, "Cancel"
    // makes "Cancel" button 2.
    for (const char* title : {button1, button2, button3}) {
        if (title == nullptr)
            continue;
        std::optional<std::string> titleText = PlatformText(title);
        if (!titleText)
            return err::kUnknownError4960;
        alert.buttons.push_back(std::move(*titleText));
    }
    alert_ = std::move(alert);
    return 0;
}

int32_t CStandardAlert::Run() {
    if (!alert_)
        return -1;
    // Moved out and reset before running, so a second Run finds nothing and answers -1.
    platform::appkit::Alert alert = std::move(*alert_);
    alert_.reset();
    return platform::appkit::RunModalAlert(alert);
}

std::unique_ptr<IStandardAlert> NewStandardAlert(int16_t alertType, const char* message,
                                                 const char* informativeText, const char* button1,
                                                 const char* button2, const char* button3) {
    auto alert = std::make_unique<CStandardAlert>();
    if (alert->Setup(alertType, message, informativeText, button1, button2, button3) != 0)
        return nullptr;
    return alert;
}

} // namespace vell
