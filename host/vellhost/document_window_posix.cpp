#include "document_window.h"

namespace vellhost {

// The plug-in reads the window model (window_model.h): there is no window to show.
struct DocumentWindow::Shown {};

DocumentWindow::DocumentWindow(const WindowOptions&) {}

DocumentWindow::~DocumentWindow() = default;

} // namespace vellhost
