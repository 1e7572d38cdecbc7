/*
 * Builds the quantisation tables and the arrays of shared tables. The block's constructor
 * allocates first, then the table's constructor fills the values in natural order. A failed
 * allocation is reported, not thrown, and leaves null values or an empty array.
 */
#include "imaging/jpeg/jpeg_table_set.h"

#include <new>

#include "imaging/core/status.h"

namespace {

const int kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A null dst is what a failed block allocation leaves, so the table then stays without values.
// With zigzag set, src[2] goes to dst[8], the first value of the second row.
template <class V> void fill_qtable(unsigned* dst, const V* src, bool zigzag) {
    if (!dst || !src) {
        return;
    }
    for (int k = 0; k < 64; ++k) {
        dst[zigzag ? kZigzagToNatural[k] : k] = src[k];
    }
}

} // namespace

const int* rst_jpeg_zigzag_to_natural() {
    return kZigzagToNatural;
}

template <class T, int N> RstBlock<T, N>::RstBlock() {
    values_ = new (std::nothrow) T[N * N]();
    owned_ = values_ != nullptr;
    if (!values_) {
        rst_report(RST_E_NOMEM, "RstBlock::RstBlock()");
    }
}

template <class T, int N> RstBlock<T, N>::~RstBlock() {
    if (owned_) {
        delete[] values_;
    }
}

template class RstBlock<unsigned, 8>;

RstJPEGQTable::RstJPEGQTable(const uint8_t values[64], bool zigzag) {
    fill_qtable(values_, values, zigzag);
}

RstJPEGQTable::RstJPEGQTable(const uint16_t values[64], bool zigzag) {
    fill_qtable(values_, values, zigzag);
}

// A negative n gives an empty array. After a failed resize size() is 0, not n, so check it before
// indexing.
template <class T> RstTablePtrArray<T>::RstTablePtrArray(int n, const char* where) {
    try {
        slots_.resize(n > 0 ? n : 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
    }
}

// The constructor's body is visible only here, so an array of another table type needs its own
// line.
template class RstTablePtrArray<RstJPEGQTable>;
template class RstTablePtrArray<RstHuffmanTable>;

RstJPEGQTableArray::RstJPEGQTableArray(int n)
    : RstTablePtrArray<RstJPEGQTable>(n, "RstJPEGQTableArray::RstJPEGQTableArray()") {}

RstHuffmanTableArray::RstHuffmanTableArray(int n)
    : RstTablePtrArray<RstHuffmanTable>(n, "RstHuffmanTableArray::RstHuffmanTableArray()") {}
