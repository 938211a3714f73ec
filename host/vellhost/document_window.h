// The host's document window on the system's display (--show-window), for a plug-in that measures the
// system's own windows: on Windows a window whose client area has the options' size, at X,Y from the
// screen's top left, with the cursor on the click. Elsewhere the window model stands for it and nothing
// is shown.
#pragma once

#include "options.h"

#include <memory>

namespace vellhost {

// Shows the window while it lives, when the options ask for it. Throws std::runtime_error when the
// window cannot be shown.
class DocumentWindow {
public:
    explicit DocumentWindow(const WindowOptions& options);
    ~DocumentWindow();
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

private:
    struct Shown;
    std::unique_ptr<Shown> shown_;
};

} // namespace vellhost
