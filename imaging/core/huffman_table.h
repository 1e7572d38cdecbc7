// A Huffman code table as the JPEG and the CCITT codecs both keep theirs:
// codes with their lengths and values, from a DHT-style definition or added
// one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"

// One code table: (code, length, value) entries in insertion order, plus an
// index from value to entry. The JPEG tables (DHT segments) and the CCITT
// code tables are both of this kind.
class RstHuffmanTable {
public:
    struct Entry {
        int32_t code;
        int32_t length;
        int32_t value;
    };

    RstHuffmanTable();
    // From a DHT-style definition: counts[i] codes of length i + 1 and their
    // symbols, group after group. The canonical codes are generated at once.
    RstHuffmanTable(const std::vector<uint8_t>& counts,
                    const std::vector<std::vector<uint8_t>>& symbol_groups);
    virtual ~RstHuffmanTable() = default;

    // Appends an entry; a value of 0 or more is also indexed.
    void add(int32_t value, int32_t code, int32_t length);

    const std::vector<Entry>& entries() const { return *entries_; }
    int32_t entry_count() const { return entry_count_; }
    int32_t value_bound() const { return value_bound_; }
    const std::vector<uint8_t>& counts() const { return counts_; }
    const std::vector<std::vector<uint8_t>>& symbol_groups() const { return groups_; }
    const std::vector<int32_t>& value_index() const { return value_index_; }
    // The entry of a value, or null when the value has none.
    const Entry* find(int32_t value) const;

protected:
    RstCountedPtr<std::vector<Entry>> entries_;
    int32_t entry_count_ = 0;
    int32_t value_bound_ = 0;
    std::vector<uint8_t> counts_;
    std::vector<std::vector<uint8_t>> groups_;
    std::vector<int32_t> value_index_;
};
