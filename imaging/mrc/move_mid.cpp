/*
 * Marks the middle of gaps in a mask line by counting the bytes that are not 255 and placing one
 * 255 where the next run begins.
 */
#include "imaging/mrc/move_mid.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"
#include "imaging/mrc/mask_node_create.h"
#include "imaging/pixel/filter.h"

RstMoveMid::RstMoveMid(RstRoot* input)
    : RstProcess(input), line_bytes_(static_cast<RstRead*>(input)->line_bytes()) {}

RstMoveMid* RstMoveMid::create(RstRoot* input) {
    return rst_create_over_mask(input, "RstMoveMid::create()",
                                [&] { return new (std::nothrow) RstMoveMid(input); });
}

bool RstMoveMid::initiate() {
    line_.reset(new (std::nothrow) uint8_t[line_bytes_ > 0 ? size_t(line_bytes_) : 1]);
    if (!line_) {
        rst_report(RST_E_NOMEM, "RstMoveMid::initiate()");
        return false;
    }
    return true;
}

int RstMoveMid::read(uint8_t* line) {
    std::memset(line, 0, size_t(line_bytes_));
    const uint8_t* in = line_.get();
    if (input_reader()->read(line_.get()) < line_bytes_) {
        return 0;
    }
    int gap = 0;
    for (int x = 1; x < line_bytes_; ++x) {
        if (in[x] != 255) {
            ++gap;
        } else if (in[x - 1] == 0) {
            // Zeros at 3 to 6 before a run at 7 give gap 4 and a mark at 7 - 2 = 5; a gap that
            // reaches the line's end gets none.
            line[x - gap / 2] = 255;
            gap = 0;
        }
    }
    return line_bytes_;
}
