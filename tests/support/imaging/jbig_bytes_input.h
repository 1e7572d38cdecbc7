// The JBIG engine's decoder input over bytes in memory, for the JBIG tests
// and the T.85 benchmark: the bytes from `at` on, then error 4 and 0, as the
// engine's input callback must end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/bilevel/jbig_engine.h"

namespace kv::test {

struct JbigBytesInput {
    const std::vector<uint8_t>* data;
    size_t at = 0; // the next byte the engine reads

    // Makes this the engine's input; it must outlive the decoding.
    void attach(RstJBIGEngine* e) { rst_jbig_dec_set_input(e, next, this); }

    static uint8_t next(RstJBIGEngine* e, void* self) {
        auto* in = static_cast<JbigBytesInput*>(self);
        if (in->at >= in->data->size()) {
            rst_jbig_set_error(e, RST_JBIG_E_IO);
            return 0;
        }
        return (*in->data)[in->at++];
    }
};

} // namespace kv::test
