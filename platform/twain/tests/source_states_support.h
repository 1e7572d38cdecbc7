// The triplet sequence that every data source answers alike, whatever device
// is behind it, run against one source plugin loaded as the source manager
// loads it.
#pragma once

#include <string>

#include "platform/twain/twain.h"

namespace twain_states {

// DS_Entry of the plugin file in the build's source folder (loaded once and
// kept, as the source manager keeps it); null when it cannot be loaded.
DSENTRYPROC LoadSource(const std::string& file);

// Runs the shared table through the source: state 3 to 7 and back, every
// triplet checked for its return code and, on failure, its condition code.
// The source must have one page ready on its glass.
void RunStateTable(DSENTRYPROC entry);

} // namespace twain_states
