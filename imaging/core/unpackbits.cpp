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

// The longest run a header can ask for, literal or repeated.
constexpr int kLongestRun = 128;
constexpr int kBlock = 16;

// Writes the run whose header is at p into dst at `done`, which it moves on;
// the code after the run. Both kinds are written alike, the longest run's
// length in blocks (of the literal bytes, or of the repeated one), with no
// branch on the run's kind or length: on scanned pages the two kinds
// alternate without a pattern a branch predictor finds (literal runs average
// some 50 bytes, repeat runs under 3). dst needs room for kLongestRun bytes
// and the code after the header as many; the bytes past the run's end land
// where the next runs of the line go (or where a failed line is cleared).
inline const uint8_t* write_run(const uint8_t* p, uint8_t* dst, int& done) {
    const int h = int8_t(*p);
    const bool literal = h >= 0;
    uint8_t repeat[kBlock];
    std::memset(repeat, p[1], kBlock);
    const uint8_t* src = literal ? p + 1 : repeat;
    const int step = literal ? kBlock : 0;
    for (int k = 0; k < kLongestRun / kBlock; ++k) {
        std::memcpy(dst + done + k * kBlock, src + k * step, kBlock);
    }
    const int count = literal ? h + 1 : 1 - h;
    done += count;
    return p + (literal ? 1 + count : 2);
}

} // namespace

int rst_unpackbits_decode(RstUnPackBitsState& state, RstCodeBuffer& code, uint8_t* dst, int n,
                          int* delivered) {
    int done = 0;
    auto fail = [&] {
        state.position = state.length = 0;
        if (delivered) {
            *delivered = done;
        }
        return -4;
    };
    while (done < n) {
        if (state.position < state.length) {
            // The rest of a run that crossed the end of the last line.
            int k = std::min(state.length - state.position, n - done);
            std::memcpy(dst + done, state.run + state.position, size_t(k));
            state.position += k;
            done += k;
            continue;
        }
        // Runs that lie whole in the code at hand and fit the line are
        // decoded from it in place.
        const uint8_t* at = nullptr;
        const int available = code.peek(&at);
        const uint8_t* p = at;
        const uint8_t* const end = at + available;
        while (n - done >= kLongestRun && end - p > kLongestRun) {
            if (*p == 0x80) {
                ++p; // no operation
            } else {
                p = write_run(p, dst, done);
            }
        }
        while (done < n && p < end) {
            const auto h = int8_t(*p);
            if (h >= 0) {
                const int count = h + 1;
                if (end - p - 1 < count || count > n - done) {
                    break;
                }
                std::memcpy(dst + done, p + 1, size_t(count));
                p += 1 + count;
                done += count;
            } else if (h != -128) {
                const int count = 1 - h;
                if (end - p < 2 || count > n - done) {
                    break;
                }
                std::memset(dst + done, p[1], size_t(count));
                p += 2;
                done += count;
            } else {
                ++p;
            }
        }
        code.consume(int(p - at));
        if (done >= n) {
            break;
        }
        if (p == end && available > 0) {
            continue; // the code at hand is used up
        }
        int h = code.take();
        if (h < 0) {
            return fail();
        }
        auto header = int8_t(uint8_t(h));
        if (header == -128) {
            continue; // no operation
        }
        // A run that fits the line goes there directly; one that does not
        // is kept for the next line.
        if (header >= 0) {
            const int count = header + 1;
            uint8_t* to = count <= n - done ? dst + done : state.run;
            if (code.take(to, count) < count) {
                return fail();
            }
            if (to == state.run) {
                state.position = 0;
                state.length = count;
            } else {
                done += count;
            }
            continue;
        }
        int v = code.take();
        if (v < 0) {
            return fail();
        }
        const int count = 1 - header;
        if (count <= n - done) {
            std::memset(dst + done, v, size_t(count));
            done += count;
        } else {
            std::memset(state.run, v, size_t(count));
            state.position = 0;
            state.length = count;
        }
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
