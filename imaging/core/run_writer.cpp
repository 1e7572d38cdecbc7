#include "imaging/core/run_writer.h"

#include "imaging/core/node.h"
#include "imaging/core/status.h"

int rst_run_writer(RstRoot* node) {
    auto* writer = dynamic_cast<RstWrite*>(node);
    if (!writer) {
        if (node) {
            node->end();
        }
        rst_record_status(RST_E_INVALID);
        return RST_E_INVALID;
    }
    // Failures recorded while ending never throw; a clean slate shows them.
    RstStatusContext* context = rst_status_context();
    int before = context ? context->exchange_status(RST_OK) : RST_OK;
    int status = RST_OK;
    try {
        status = rst_drive_writer(*writer);
    } catch (const RstStatus& failure) {
        status = failure.code() < 1 ? failure.code() : RST_FAIL;
    }
    try {
        writer->end();
    } catch (const RstStatus& failure) {
        // Ends must not throw; one that does still fails the writer.
        rst_record_status(failure.code() < 1 ? failure.code() : RST_FAIL);
    }
    int recorded = context ? context->exchange_status(before) : RST_OK;
    if (status > 0 && recorded < 1) {
        status = recorded;
    }
    if (status < 1) {
        rst_record_status(status);
        return status;
    }
    return RST_OK;
}
