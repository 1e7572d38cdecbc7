/*
 * Builds a list of prefix codes and looks entries up by value. Both ways of filling the table
 * append through the same method, which also keeps an array from value to entry position, so a
 * lookup needs no search.
 */
#include "imaging/core/huffman_table.h"

#include <new>

#include "imaging/core/status.h"

RstHuffmanTable::RstHuffmanTable() : entries_(new (std::nothrow) std::vector<Entry>()) {
    if (!entries_) {
        rst_report(RST_E_NOMEM, "RstHuffmanTable::RstHuffmanTable()");
    }
}

RstHuffmanTable::RstHuffmanTable(const std::vector<uint8_t>& counts,
                                 const std::vector<std::vector<uint8_t>>& symbol_groups)
    : RstHuffmanTable() {
    if (!entries_) {
        return;
    }
    try {
        counts_ = counts;
        groups_ = symbol_groups;
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstHuffmanTable::RstHuffmanTable()");
        return;
    }
    // Canonical codes: lengths in ascending order, consecutive codes within a
    // length, one more bit (doubling) at each new length.
    int32_t code = 0;
    for (size_t len = 1; len <= counts_.size(); ++len) {
        // Counts {0, 2, 1} give 00 and 01 at length 2; code is then 2, and doubling makes it 4,
        // the 3-bit code 100.
        code <<= 1;
        const std::vector<uint8_t>* group = len - 1 < groups_.size() ? &groups_[len - 1] : nullptr;
        for (unsigned i = 0; i < counts_[len - 1]; ++i) {
            // A code without a symbol gets -1: it still uses up its code, which keeps later codes
            // right, but is not indexed.
            int32_t value = group && i < group->size() ? (*group)[i] : -1;
            add(value, code, static_cast<int32_t>(len));
            ++code;
        }
    }
    entry_count_ = static_cast<int32_t>(entries_->size());
}

void RstHuffmanTable::add(int32_t value, int32_t code, int32_t length) {
    if (!entries_) {
        rst_report(RST_E_NOMEM, "RstHuffmanTable::add()");
        return;
    }
    try {
        entries_->push_back(Entry{code, length, value});
        if (value < 0) {
            return;
        }
        if (value >= value_bound_) {
            // Gaps are filled with 0, which is also a real position; find tells the two apart by
            // comparing values.
            value_index_.resize(static_cast<size_t>(value) + 1, 0);
            value_bound_ = value + 1;
        }
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstHuffmanTable::add()");
        return;
    }
    // A value added twice stays in the list twice, but lookup gives the newer entry.
    value_index_[value] = static_cast<int32_t>(entries_->size()) - 1;
}

const RstHuffmanTable::Entry* RstHuffmanTable::find(int32_t value) const {
    if (!entries_ || value < 0 || value >= value_bound_) {
        return nullptr;
    }
    const Entry& e = (*entries_)[value_index_[value]];
    // The pointer goes into the vector, so a later add may invalidate it.
    return e.value == value ? &e : nullptr;
}
