/*
 * Checks that the input is a single row without a palette, makes sure the holder has a colormap of
 * matching shape, and points a memory writer at that colormap's values. The entries are filled
 * only as the writer is driven.
 */
#include "imaging/color/write_colormap.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/write_raw.h"

RstWriteMemory* RstWriteColormap::create(RstRoot* input, RstCountedPtr<RstColormap>& holder) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstWriteColormap::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.has_colormap() || h.height != 1) {
        rst_report(RST_E_HEADER, "RstWriteColormap::create()");
        return nullptr;
    }
    if (!holder || holder->bits() != h.bits || holder->components() != h.samples ||
        holder->entries() != h.width) {
        auto* map = new (std::nothrow) RstColormap(h.bits, h.samples, h.width);
        if (!map || !map->values()) {
            delete map;
            rst_report(RST_E_NOMEM, "RstWriteColormap::create()");
            return nullptr;
        }
        holder = RstCountedPtr<RstColormap>(map);
    }
    // Computed in 64 bits and checked before the narrowing to int below.
    const int64_t line = rst_raw_line_bytes(h.width, h.bits, h.samples);
    if (line <= 0 || line > INT32_MAX) {
        rst_report(RST_E_HEADER, "RstWriteColormap::create()");
        return nullptr;
    }
    // Lines land directly in the colormap's own buffer, so it must stay alive while the writer
    // runs.
    RstWriteMemory* writer =
        RstWriteMemory::create(input, holder->values(), int(line), holder->byte_size());
    if (writer) {
        guard.disarm();
    }
    return writer;
}
