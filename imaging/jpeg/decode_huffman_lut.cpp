/*
 * Expands a list of Huffman codes into a flat table of 2^bits entries: each usable code is first
 * put at the index its bits lead to, then one ascending pass fills the gaps.
 */
#include "imaging/jpeg/decode_huffman_lut.h"

#include <new>

#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_table_set.h"

RstDecodeHuffmanLUT::RstDecodeHuffmanLUT(int bits, const RstHuffmanTable& table, int32_t unmatched)
    : bits_(bits) {
    if (bits < 1 || bits > 16) {
        rst_report(RST_E_INVALID, "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        return;
    }
    const uint32_t n = 1u << bits;
    try {
        entries_.assign(n, Entry{0, unmatched});
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()");
        return;
    }
    for (const RstHuffmanTable::Entry& e : table.entries()) {
        if (e.length <= 0 || e.length > 31) {
            continue;
        }
        uint32_t code = uint32_t(e.code) & ((1u << e.length) - 1);
        // With bits 8, the 3-bit code 101 goes to 10100000, index 160, and the pass below fills
        // 161 to 191. A 10-bit code loses its last 2 bits, so codes sharing their first 8
        // overwrite one another.
        uint32_t index = e.length <= bits ? code << (bits - e.length) : code >> (e.length - bits);
        entries_[index] = Entry{e.length, e.value};
    }
    // Every index that a short code begins takes that code: walk the indexes
    // and spread the last short code met over the range its prefix covers.
    Entry kept{0, unmatched};
    uint32_t kept_index = 0;
    for (uint32_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (e.value != unmatched) {
            if (e.length < bits) {
                kept = e;
                kept_index = i;
            }
            continue;
        }
        if (kept.length > 0) {
            // Keeps the top kept.length bits of an index; the low ones are zero in kept_index.
            uint32_t mask = ~((1u << (bits - kept.length)) - 1);
            if ((i & mask) == kept_index) {
                e = kept;
            }
        }
    }
}
