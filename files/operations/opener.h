// Opening an item as a double-click would: the opener program is started with the item's path as its
// one argument (never through a shell), detached, and not waited for. On Windows the shell opens the
// item with its default verb instead (files/operations/opener_windows.cpp), and the setting below is not
// read.
//
// Settings (environment variables):
//   VELLARION_OPENER  the opener program; "xdg-open" when unset or empty. A name without "/" is looked
//                     up in PATH.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <string>

namespace vell::files {

inline constexpr const char* kDefaultOpener = "xdg-open";

// Starts the opener on the path. Answers 0 once it is started, or the errno status when the opener
// cannot be found or started; what the opener does afterwards is not reported.
Status OpenWithOpener(const std::string& path);

} // namespace vell::files
