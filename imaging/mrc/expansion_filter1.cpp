/*
 * Widens the set pixels of a 1-bit image by r columns and r rows on every side, by ORing shifted
 * copies of it. The first pass ORs copies shifted across, and the second ORs copies of that result
 * shifted down and up, which together fill a square. For r = 3 this takes 6 + 6 OR nodes, where a
 * single pass over the 7 x 7 square would take 48. Run-length input goes to a node of its own.
 */
#include "imaging/mrc/expansion_filter1.h"

#include <algorithm>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/pixel_binary_operation.h"

namespace {

const char* const kWhere = "RstExpansionFilter1::create()";

// The OR of a reader of `lines` with copies placed at +-1 ... +-reach along
// one axis; null after a report.
RstRoot* or_copies(RstDivide* lines, int32_t reach, bool across) {
    RstPixelOrCommand add;
    RstNodePtr p(lines->create_reader());
    // Every step adds two copies, so a reach of 3 uses 7 readers and 6 OR nodes; a reach of 0
    // returns the plain reader.
    for (int32_t i = 1; p && i <= reach; ++i) {
        for (int32_t d : {i, -i}) {
            RstNodePtr copy(lines->create_reader());
            if (!copy) {
                return nullptr;
            }
            RstRoot* combined = RstPixelBinaryOperation::create(p.get(), copy.get(), &add,
                                                                across ? d : 0, across ? 0 : d);
            if (!combined) {
                return nullptr;
            }
            // Both operands are given up only now that the combined node exists and holds them.
            p.release();
            copy.release();
            p.reset(combined);
        }
    }
    return p.release();
}

} // namespace

RstRoot* RstExpansionFilter1::create(RstRoot* input, uint32_t r) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, kWhere, r != 0)) {
        return nullptr;
    }
    const RstHeader h(*input);
    if (h.bits != 1 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
        h.width < 0 || h.height < 0) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        RstRoot* node = RstExpansionFilter1RLE::create(input, r);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    // Copies placed further away than the image reaches add nothing.
    const int32_t across = int32_t(std::min<uint64_t>(r, uint64_t(h.width)));
    // The minimum is taken in 64 bits, so a huge r cannot turn negative: r = 4000000000 on 100
    // lines gives 100. The result fits int32_t because the height does.
    const int32_t down = int32_t(std::min<uint64_t>(r, uint64_t(h.height)));
    auto* rows = static_cast<RstDivide*>(RstDivide::create(input, 1, 8));
    if (!rows) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    RstNodePtr row_splitter(rows); // ends it while no reader keeps it
    RstNodePtr p(or_copies(rows, across, true));
    if (!p) {
        return nullptr;
    }
    row_splitter.release();
    // The copies are spread from -down to +down, so up to 2 * down + 1 different lines are in use
    // at once: 7 for a reach of 3.
    auto* columns = static_cast<RstDivide*>(RstDivide::create(p.get(), 2, 2 * down + 1));
    if (!columns) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    p.release();
    RstNodePtr column_splitter(columns);
    RstRoot* q = or_copies(columns, down, false);
    if (!q) {
        return nullptr;
    }
    column_splitter.release();
    // The input is let go only when both passes are built.
    guard.disarm();
    return q;
}
