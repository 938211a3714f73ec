// The default folder of the Windows plug-in: the Windows tree builds none of the file functions that
// resolve against it, so it stays as the globals record made it (empty) until they are built.
#include "files/paths/default_folder.h"

namespace vell {

void InitializeDefaultFolder() {}

} // namespace vell
