/*
 * Reverses the byte order of 16- or 32-bit samples in place as lines pass from the wrapped reader
 * to the caller; create() takes the sample size from the input's header, and read() relies on it
 * being 2 or 4.
 */
#include "imaging/tiff/swap_sample_bytes.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstRoot* RstSwapSampleBytes::create(RstRoot* input) {
    static const char kWhere[] = "RstSwapSampleBytes::create()";
    RstInputGuard guard(input);
    if (!dynamic_cast<RstRead*>(input)) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW || (h.bits != 16 && h.bits != 32)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstSwapSampleBytes(input, h.bits / 8), guard);
}

int RstSwapSampleBytes::read(uint8_t* line) {
    int n = input_reader()->read(line);
    if (sample_bytes_ == 2) {
        // A zero or negative n skips the loop and is returned unchanged; an incomplete sample at
        // the end of a line stays as it came.
        for (int i = 0; i + 1 < n; i += 2) {
            uint8_t t = line[i];
            line[i] = line[i + 1];
            line[i + 1] = t;
        }
    } else {
        for (int i = 0; i + 3 < n; i += 4) {
            uint8_t a = line[i], b = line[i + 1];
            line[i] = line[i + 3];
            line[i + 1] = line[i + 2];
            line[i + 2] = b;
            line[i + 3] = a;
        }
    }
    return n;
}
