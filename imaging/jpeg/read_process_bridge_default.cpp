#include "imaging/jpeg/read_process_bridge_default.h"

#include "imaging/jpeg/read_jpeg.h"

// Decodes the JPEG data a process delivers (the Vmz writer's JPEG-coded
// input): no option, a memory storage of the bridge's own.
RstRoot* rst_read_process_bridge_default(RstProcess* process) {
    return RstReadProcessBridge<RstReadJPEG>::create(process, rst_read_jpeg_creator{}, nullptr);
}
