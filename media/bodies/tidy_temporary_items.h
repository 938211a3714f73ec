// The tidying of the user's temporary-items folder when the media engine starts.
#pragma once

namespace vell::bodies {

// What agents that have ended left in the user's temporary-items folder goes: the updates they cut short
// are completed or undone, their temporary files and folders and the result files they reserved but
// never filled are removed. What a running agent uses, and every finished result, stays.
void TidyTemporaryItems();

} // namespace vell::bodies
