/*
 * Moves coded bytes unchanged in length from a reader to the output chain set up by the base
 * class, one read per write() call.
 */
#include "imaging/core/write_code.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstWriteCode* RstWriteCode::create(RstRoot* input, OutputStorage* storage, bool bit_reverse) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstWriteCode::create()",
                            storage != nullptr && !storage->fail())) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstWriteCode(input, storage, bit_reverse), guard);
}

bool RstWriteCode::initiate() {
    // The scratch must hold one full read, hence the input's line_bytes().
    return RstWriteData::initiate() &&
           allocate_scratch(input_reader()->line_bytes(), "RstWriteCode::initiate()");
}

// Returns the bytes copied; 0 means either the end or a failed write, which only the status tells
// apart.
int RstWriteCode::write() {
    int n = input_reader()->read(scratch_);
    if (n <= 0) {
        return 0;
    }
    if (output_->write(scratch_, n) == n) {
        return n;
    }
    set_status(RST_E_IO);
    rst_report(RST_E_IO, "RstWriteCode::write() - can't write.");
    return 0;
}
