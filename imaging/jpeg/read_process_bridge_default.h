// Turns a process whose lines are JPEG code into a reader that decodes them.
#pragma once

#include "imaging/core/node.h"

// Reads the process to its end into memory and returns a JPEG reader over
// those bytes that owns them. Once its lines are in, the process is ended,
// also when the bytes are not JPEG (then -1 "rst_create_end()" and no node);
// after an earlier failure it stays with the caller.
RstRoot* rst_read_process_bridge_default(RstProcess* process);
