/*
 * Turns an image header into a BMP header record, then hands input, storage and record to
 * RstWriteDIB::create(), which writes them out.
 */
#include "imaging/color/write_bmp.h"

#include <new>

#include "imaging/color/write_dib.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

RstWrite* RstWriteBMP::create(RstRoot* input, OutputStorage* storage, uint32_t x_dpi,
                              uint32_t y_dpi, int run_length) {
    if (!input || !storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstWriteBMP::create()");
        return nullptr;
    }
    RstHeader h(*input);
    // For 4 or 8 bits a pixel a run-length record still gets status 1; RstWriteDIB::create() then
    // refuses its compression.
    h.encoding_form = run_length ? RST_ENCODE_BMP_RLE : RST_FORM_RAW;
    RstCountedPtr<RstWriteDIBHeader> record(new (std::nothrow) RstWriteBMPHeader(h, x_dpi, y_dpi));
    if (!record) {
        rst_report(RST_E_NOMEM, "RstWriteBMP::create()");
        return nullptr;
    }
    if (record->status != 1) {
        rst_report(record->status, "RstWriteBMP::create()");
        return nullptr;
    }
    return RstWriteDIB::create(input, storage, record);
}
