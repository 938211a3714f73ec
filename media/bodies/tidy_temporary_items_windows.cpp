#include "media/bodies/tidy_temporary_items.h"

namespace vell::bodies {

// Windows' updates keep no journals, and its temporary files carry no mark of the process that made
// them, which would tell an ended agent's from a running one's: nothing is removed.
void TidyTemporaryItems() {}

} // namespace vell::bodies
