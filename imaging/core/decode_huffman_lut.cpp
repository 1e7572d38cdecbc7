#include "imaging/core/decode_huffman_lut.h"

#include <new>

#include "imaging/core/status.h"

namespace {
const char kWhere[] = "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()";
}

RstDecodeHuffmanLUT::RstDecodeHuffmanLUT(int bits, const RstHuffmanTable& table,
                                         int32_t unmatched) {
    if (bits < 1 || bits > 16) {
        rst_report(RST_E_INVALID, kWhere);
        return;
    }
    const uint32_t n = 1u << bits;
    try {
        entries_.assign(n, Entry{0, unmatched});
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return;
    }
    bits_ = bits;

    for (const RstHuffmanTable::Entry& e : table.entries()) {
        // Lengths past 32 bits cannot name an index; codes wider than their
        // length would land outside the table.
        if (e.length <= 0 || e.length > 32 || e.code < 0) {
            continue;
        }
        const uint64_t code = static_cast<uint32_t>(e.code);
        if (e.length < 32 && code >> e.length) {
            continue;
        }
        const uint64_t index =
            e.length <= bits ? code << (bits - e.length) : code >> (e.length - bits);
        entries_[static_cast<uint32_t>(index)] = Entry{e.length, e.value};
    }

    // Spread every short code over the indices that begin with it. The walk
    // keeps the last short code met; an empty index below it takes that code
    // when it shares the code's leading bits.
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
        const uint32_t low = (1u << (bits - kept.length)) - 1;
        if ((i & ~low) == kept_index) {
            e = kept;
        }
    }
}
