/*
 * Builds the node that shows its input under a different header, after checking that both describe
 * lines of the same number and raw size. Other fields may differ freely.
 */
#include "imaging/core/compose.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstReinterpret* RstReinterpret::create(RstRoot* input, const RstHeader& header) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstReinterpret::create()")) {
        return nullptr;
    }
    RstHeader in(*input);
    if (in.height != header.height || in.raw_line_bytes() != header.raw_line_bytes()) {
        rst_report(RST_E_INVALID, "RstReinterpret::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstReinterpret(input, header), guard);
}
