#include "imaging/core/read_process_bridge_default.h"

#include "imaging/core/status.h"

// Until the JPEG reader exists in this library there is nothing to decode
// the collected code with.
RstRoot* rst_read_process_bridge_default(RstProcess* process) {
    (void)process;
    rst_report(RST_E_UNSUPPORTED, "RstReadProcessBridge<Reader>::create()");
    return nullptr;
}
