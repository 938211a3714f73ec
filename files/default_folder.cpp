/*
 * Sets the shared globals' default folder to what the folder code ".R" resolves to, and does
 * nothing when there are no shared globals.
 */
#include "files/default_folder.h"

#include "core/globals.h"
#include "files/path_parameters.h"

namespace vell {

void InitializeDefaultFolder() {
    if (VELLARIONGLOBALS* globals = SharedGlobals())
        ResolveFolderCode(".R", globals->defaultFolder);
}

} // namespace vell
