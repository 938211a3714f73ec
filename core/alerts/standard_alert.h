// The standard alert: a message, an informative text and up to three buttons, run modally. Here the
// platform's responder answers it (platform/appkit/responder.h).
#pragma once

#include "platform/appkit/responder.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

// Alert types: the alert's style.
enum StandardAlertType : int16_t {
    kAlertCritical = 0,
    kAlertInformational = 1,
    kAlertWarning = 2, // any other value is informational
};

class IStandardAlert {
public:
    virtual ~IStandardAlert() = default;
    // Runs the alert modally and releases it; answers the number of the button pressed (1 for the first),
    // or -1 when there is no alert (set-up failed, or it has run already).
    virtual int32_t Run() = 0;
};

class CStandardAlert : public IStandardAlert {
public:
    // Creates the platform alert: one button per non-null title, in order. -4960 when the message or a
    // title is not valid UTF-8 (nothing is kept); an informative text that is not valid UTF-8 is left out.
    int16_t Setup(int16_t alertType, const char* message, const char* informativeText, const char* button1,
                  const char* button2, const char* button3);
    int32_t Run() override;

private:
    std::optional<platform::appkit::Alert> alert_;
};

// A set-up alert; null when set-up fails.
std::unique_ptr<IStandardAlert> NewStandardAlert(int16_t alertType, const char* message,
                                                 const char* informativeText, const char* button1,
                                                 const char* button2, const char* button3);

} // namespace vell
