/*
 * Codes packed raster lines as PackBits, one line per read. The node's read pulls a full line into
 * line_ and hands it to the line coder, which splits the bytes into literal and repeat runs.
 * initiate must come first: it allocates line_ and sets the bound that read passes as capacity.
 */
#include "imaging/core/packbits.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/encode_buffer.h"
#include "imaging/core/status.h"

// The 64-bit product keeps n * 8 from overflowing; 3 bytes give 27 / 6 + 1 = 5.
uint32_t rst_packbits_max_code_size(uint32_t n) {
    // floor(4n/3 + 1/2) + 1 in integers: floor((8n + 3) / 6) + 1.
    return uint32_t((uint64_t(n) * 8 + 3) / 6 + 1);
}

namespace {

// j must be 1 to 128, giving headers 0 to 127; a j of 0 would wrap the header to 255.
void put_literal(RstEncodeBuffer& out, const uint8_t* start, uint32_t j) {
    out.put(uint8_t(j - 1));
    for (uint32_t i = 0; i < j; ++i) {
        out.put(start[i]);
    }
}

} // namespace

uint32_t rst_packbits_encode_line(uint8_t* output, uint32_t capacity, const uint8_t* bytes,
                                  uint32_t n) {
    RstEncodeBuffer out(output, capacity);
    const uint8_t* literal = bytes;
    uint32_t j = 0;
    uint32_t i = 0;
    while (i < n) {
        uint8_t b = bytes[i];
        uint32_t k = 1;
        while (k < 128 && i + k < n && bytes[i + k] == b) {
            ++k;
        }
        if (k == 1) {
            if (j == 0) {
                literal = bytes + i;
            }
            ++j;
            ++i;
            // Flushing at the last byte here leaves nothing over after the loop, since a repeat
            // run flushes pending literals first.
            if (j == 128 || i == n) {
                put_literal(out, literal, j);
                j = 0;
            }
            continue;
        }
        if (j > 0) {
            put_literal(out, literal, j);
            j = 0;
        }
        // k is 2 to 128 here, so the header is -1 to -127: three equal bytes give -2, stored as
        // 254.
        out.put(uint8_t(int8_t(1 - int(k))));
        out.put(b);
        i += k;
    }
    return out.count;
}

RstPackBits* RstPackBits::create(RstRoot* input) {
    const char* where = "RstPackBits::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (RstHeader(*input).encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPackBits(input), guard);
}

void RstPackBits::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_ENCODE_PACKBITS;
}

bool RstPackBits::initiate() {
    int n = input_reader()->line_bytes();
    if (n <= 0) {
        rst_report(RST_E_INVALID, "RstPackBits::initiate()");
        return false;
    }
    input_bytes_ = uint32_t(n);
    max_code_bytes_ = rst_packbits_max_code_size(input_bytes_);
    line_.reset(std::malloc(input_bytes_));
    // line_bytes() returns the bound as int, so a line of 1.7 billion bytes is refused although
    // its own size fits.
    if (!line_.get() || max_code_bytes_ > uint32_t(INT32_MAX)) {
        rst_report(RST_E_NOMEM, "RstPackBits::initiate()");
        return false;
    }
    return true;
}

int RstPackBits::read(uint8_t* out) {
    int n = input_reader()->read(line_.as<uint8_t>());
    if (n < int(input_bytes_)) {
        return 0;
    }
    return int(rst_packbits_encode_line(out, max_code_bytes_, line_.as<uint8_t>(), input_bytes_));
}
