#include "imaging/color/write_dib.h"

#include "imaging/color/reverse_channel.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/core/write_raw.h"

RstWrite* RstWriteDIB::create(RstRoot* input, OutputStorage* storage,
                              const RstCountedPtr<RstWriteDIBHeader>& record) {
    RstInputGuard guard(input);
    if (!input || !storage || storage->fail() || !record) {
        rst_report(RST_E_INVALID, "RstWriteDIB::create()");
        return nullptr;
    }
    RstHeader h(*input);
    const RstColorType* type = h.color_type;
    const bool type_ok = type && (type->is_rgb() || type->is_gray() || type->is_gray_reverse());
    const bool layout_ok = (h.samples == 1 && (h.bits == 1 || h.bits == 4 || h.bits == 8)) ||
                           (h.samples == 3 && h.bits == 8);
    if (!type_ok || !layout_ok) {
        rst_report(RST_E_HEADER, "RstWriteDIB::create()");
        return nullptr;
    }
    switch (record->biCompression) {
    case RST_BI_RGB:
        break;
    case RST_BI_RLE8:
        rst_report(RST_E_OPTION, "RstWriteBMP::create() - BI_RLE8 writing is not supported.");
        return nullptr;
    case RST_BI_RLE4:
        rst_report(RST_E_OPTION, "RstWriteDIB::create() - BI_RLE4 writing is not supported.");
        return nullptr;
    default:
        rst_report(RST_E_INVALID, "RstWriteBMP::create() - invalid compression");
        return nullptr;
    }
    // RGB rows are stored as blue, green, red. The reversal node is ended
    // again when the writer cannot be made (the input stays with the caller).
    // Input that is itself a reversal (RGB read from BGR rows, as a
    // scanned DIB holds them) is written as it lies below that reversal:
    // the two cancel, and neither swaps.
    RstNodePtr reversed;
    RstRoot* rows = input;
    auto* undone = dynamic_cast<RstReverseChannel3UInt8*>(input);
    if (h.bits == 8 && h.samples == 3 && !(undone && undone->users().empty())) {
        undone = nullptr;
        rows = RstReverseChannel::create(input, nullptr);
        if (!rows) {
            return nullptr;
        }
        reversed.reset(rows);
    }
    RstWriteRaw* writer = RstWriteDIBRaw::create(rows, storage, record);
    if (!writer) {
        return nullptr;
    }
    if (undone) {
        // The writer is its one user now (checked above).
        undone->cancel_for(writer);
    }
    reversed.release();
    guard.disarm();
    return writer;
}

RstWriteRaw* RstWriteDIBRaw::create(RstRoot* input, OutputStorage* storage,
                                    const RstCountedPtr<RstWriteDIBHeader>& record) {
    RstInputGuard guard(input);
    // Coded lines cannot become rows; refused before anything is written.
    if (dynamic_cast<RstCodedDataReader*>(input)) {
        rst_report(RST_E_UNSUPPORTED, "RstWriteDIBRaw::create()");
        return nullptr;
    }
    if (!input || !storage || storage->fail() || !record ||
        rst_bmp_ppm_to_dpi(record->biXPelsPerMeter) == 0 ||
        rst_bmp_ppm_to_dpi(record->biYPelsPerMeter) == 0) {
        rst_report(RST_E_INVALID, "RstWriteDIBRaw::create()");
        return nullptr;
    }
    if (record->write_header(storage) == 0) {
        record->status = RST_E_IO;
        rst_report(record->status, "RstWriteDIBRaw::create() - can't write header.");
        return nullptr;
    }
    const uint32_t row = record->row_bytes();
    RstWriteRaw* writer = RstWriteRaw::create(input, storage, int(row), true, false);
    if (writer) {
        guard.disarm();
    }
    return writer;
}
