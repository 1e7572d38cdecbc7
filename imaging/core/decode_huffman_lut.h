// A direct look-up table for decoding Huffman codes: the next B bits of a
// bit stream index an entry that tells the length of the code they begin
// with and its value. Shared by the JPEG header tools and the CCITT fax
// decoders, which build theirs from RstHuffmanTable code tables.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/huffman_table.h"

class RstDecodeHuffmanLUT {
public:
    struct Entry {
        int32_t length; // code length in bits; 0 for an empty entry
        int32_t value;
    };

    // Builds 2^bits entries (bits 1 to 16) from the table's (code, length,
    // value) entries:
    //  - an index whose top bits are a code of length up to `bits` holds that
    //    code's (length, value);
    //  - an index whose `bits` bits begin a longer code holds the (length,
    //    value) of the last such code in the table;
    //  - every other index holds (0, unmatched).
    // A code whose value equals `unmatched` cannot be told from an empty
    // entry. Bits outside 1..16 report -2, a table that cannot be allocated
    // -1 (text "RstDecodeHuffmanLUT::RstDecodeHuffmanLUT()"); the table is
    // then empty.
    RstDecodeHuffmanLUT(int bits, const RstHuffmanTable& table, int32_t unmatched);
    virtual ~RstDecodeHuffmanLUT() = default;
    RstDecodeHuffmanLUT(const RstDecodeHuffmanLUT&) = delete;
    RstDecodeHuffmanLUT& operator=(const RstDecodeHuffmanLUT&) = delete;

    int bits() const { return bits_; }
    // 2^bits, or 0 when the table could not be made.
    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    bool valid() const { return !entries_.empty(); }
    // Index 0 to size() - 1.
    const Entry& operator[](uint32_t index) const { return entries_[index]; }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* data() const { return entries_.data(); }

private:
    int bits_ = 0;
    std::vector<Entry> entries_;
};
