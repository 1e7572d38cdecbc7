#include "imaging/core/unpackbits.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

void rst_unpackbits_state_init(RstUnPackBitsState& state) {
    state.position = 0;
    state.length = 0;
}

void rst_unpackbits_state_reset(RstUnPackBitsState& state) {
    state.position = 0;
    state.length = 0;
}

namespace {

// Loads the next run; false when the code ends first.
bool load_run(RstUnPackBitsState& s, RstCodeBuffer& code) {
    for (;;) {
        int h = code.take();
        if (h < 0) {
            return false;
        }
        auto header = int8_t(uint8_t(h));
        if (header >= 0) {
            int n = header + 1;
            for (int i = 0; i < n; ++i) {
                int c = code.take();
                if (c < 0) {
                    return false;
                }
                s.run[i] = uint8_t(c);
            }
            s.position = 0;
            s.length = n;
            return true;
        }
        if (header != -128) {
            int v = code.take();
            if (v < 0) {
                return false;
            }
            int n = 1 - header;
            std::memset(s.run, v, size_t(n));
            s.position = 0;
            s.length = n;
            return true;
        }
        // -128: no operation.
    }
}

} // namespace

int rst_unpackbits_decode(RstUnPackBitsState& state, RstCodeBuffer& code, uint8_t* dst, int n,
                          int* delivered) {
    int done = 0;
    while (done < n) {
        if (state.position >= state.length) {
            if (!load_run(state, code)) {
                state.position = state.length = 0;
                if (delivered) {
                    *delivered = done;
                }
                return -4;
            }
        }
        int k = std::min(state.length - state.position, n - done);
        std::memcpy(dst + done, state.run + state.position, size_t(k));
        state.position += k;
        done += k;
    }
    if (delivered) {
        *delivered = done;
    }
    return 1;
}

RstUnPackBits::RstUnPackBits(RstRoot* input)
    : RstProcess(input), code_(dynamic_cast<RstRead*>(input)) {
    remaining_ = uint32_t(height());
    rst_unpackbits_state_init(state_);
}

int RstUnPackBits::height() const {
    RstHeader h(*input());
    return h.height > 0 ? h.height : 0;
}

RstRoot* RstUnPackBits::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstUnPackBits::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_PACKBITS) {
        rst_report(RST_E_HEADER, "RstUnPackBits::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstUnPackBits(input), guard);
}

bool RstUnPackBits::initiate() {
    if (!code_.valid()) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
        return false;
    }
    return true;
}

void RstUnPackBits::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_FORM_RAW;
}

int RstUnPackBits::read(uint8_t* line) {
    if (remaining_ == 0) {
        return 0;
    }
    --remaining_;
    int n = line_bytes();
    if (status_ > 0) {
        int done = 0;
        status_ = rst_unpackbits_decode(state_, code_, line, n, &done);
        if (status_ > 0) {
            return n;
        }
        std::memset(line + done, 0, size_t(n - done));
    } else {
        std::memset(line, 0, size_t(n));
    }
    rst_report(-status_, "RstUnPackBits::read()");
    return n;
}

void RstUnPackBits::reset() {
    input_reader()->reset();
    code_.clear();
    rst_unpackbits_state_reset(state_);
    remaining_ = uint32_t(height());
    status_ = 1;
}
