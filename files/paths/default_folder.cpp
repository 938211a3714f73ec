/*
 * Sets the shared default folder to the root folder code ".R" at registration, and does nothing
 * without shared globals.
 */
#include "files/paths/default_folder.h"

#include "core/shared/globals.h"
#include "files/paths/path_parameters.h"

namespace vell::files {

void InitializeDefaultFolder() {
    if (VELLARIONGLOBALS* globals = SharedGlobals())
        (void)ResolveFolderCode(".R", globals->defaultFolder); // the root always resolves
}

} // namespace vell::files
