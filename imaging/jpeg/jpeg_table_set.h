// Quantisation and Huffman tables carried between TIFF JPEGTables fields,
// JPEG headers and the JPEG engine.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"

// An 8 x 8 block of values on the heap. A block that does not own its values
// leaves them alone when it goes.
template <class T, int N> class RstBlock {
public:
    RstBlock();
    RstBlock(T* values, bool owned) : values_(values), owned_(owned) {}
    RstBlock(const RstBlock&) = delete;
    RstBlock& operator=(const RstBlock&) = delete;
    virtual ~RstBlock();

    static constexpr int size() { return N * N; }
    // Null when the values could not be allocated.
    T* values() { return values_; }
    const T* values() const { return values_; }
    bool owned() const { return owned_; }

protected:
    T* values_ = nullptr;
    bool owned_ = false;
};

extern template class RstBlock<unsigned, 8>;

// One quantisation table; the values are kept in natural (row-major) order.
class RstJPEGQTable : public RstBlock<unsigned, 8> {
public:
    // With zigzag set the k-th value goes to the natural position of zigzag
    // index k; otherwise the values are copied in order.
    RstJPEGQTable(const uint8_t values[64], bool zigzag);
    RstJPEGQTable(const uint16_t values[64], bool zigzag);
    ~RstJPEGQTable() override = default;
};

// One code table: (code, length, value) entries in insertion order, plus an
// index from value to entry. Also the base of the CCITT code tables.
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

// A growable array of shared tables; an empty slot means that no table has
// that index. Copies share the tables.
template <class T> class RstTablePtrArray {
public:
    RstTablePtrArray() = default;
    explicit RstTablePtrArray(int n, const char* where);
    int size() const { return static_cast<int>(slots_.size()); }
    RstCountedPtr<T>& operator[](int i) { return slots_[i]; }
    const RstCountedPtr<T>& operator[](int i) const { return slots_[i]; }
    void resize(int n) { slots_.resize(n); }
    void push_back(const RstCountedPtr<T>& p) { slots_.push_back(p); }

private:
    std::vector<RstCountedPtr<T>> slots_;
};

class RstJPEGQTableArray : public RstTablePtrArray<RstJPEGQTable> {
public:
    RstJPEGQTableArray() = default;
    explicit RstJPEGQTableArray(int n);
};

class RstHuffmanTableArray : public RstTablePtrArray<RstHuffmanTable> {
public:
    RstHuffmanTableArray() = default;
    explicit RstHuffmanTableArray(int n);
};

// Quantisation tables, AC Huffman tables and DC Huffman tables. Sets read
// from a JPEG header have four slots per array, indexed by table identifier.
struct RstJPEGTableSet {
    RstJPEGQTableArray qtables;
    RstHuffmanTableArray ac_tables;
    RstHuffmanTableArray dc_tables;
};

// Natural (row-major) position of each zigzag index.
const int* rst_jpeg_zigzag_to_natural();
