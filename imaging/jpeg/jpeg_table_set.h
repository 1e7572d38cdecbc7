// Quantisation and Huffman tables carried between TIFF JPEGTables fields,
// JPEG headers and the JPEG engine.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/huffman_table.h"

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
