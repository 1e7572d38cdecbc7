// Turns a process whose lines are JPEG code into a reader that decodes them.
#pragma once

#include "imaging/core/node.h"

// Reads the process to its end into memory and returns a JPEG reader over
// those bytes that owns them. No node results when that cannot be done; the
// process then stays with the caller.
RstRoot* rst_read_process_bridge_default(RstProcess* process);
