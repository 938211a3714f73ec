/*
 * Tidies the temporary-items folder through a single descriptor: interrupted updates are completed
 * or undone, then stale temporaries and abandoned temporary files are removed, each step working
 * relative to that descriptor.
 */
#include "media/bodies/tidy_temporary_items.h"

#include "base/temporary_items.h"
#include "base/unique_fd.h"
#include "files/operations/file_tree.h"
#include "files/operations/file_update.h"
#include "media/framework/temporary_items.h"

namespace vell::bodies {

void TidyTemporaryItems() {
    const UniqueFd items = OpenExistingTemporaryItemsFolder(); // none made when there is none
    if (!items.Valid())
        return;
    (void)files::CompleteInterruptedUpdatesIn(items.Get());
    files::RemoveStaleTemporariesAt(items.Get());
    media::RemoveAbandonedTemporaryFiles(items.Get());
}

} // namespace vell::bodies
