// The default folder against which the file functions resolve relative paths.
#pragma once

namespace vell::files {

// Sets the default folder to its initial place during registration.
void InitializeDefaultFolder();

} // namespace vell::files
