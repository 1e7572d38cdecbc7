// A decoding look-up table for a Huffman code table: indexed by the next B bits
// of a coded stream, each entry gives the length and the value of the code
// that those bits begin with. Shared by the JPEG and CCITT decoders.
#pragma once

#include <cstdint>
#include <vector>

class RstHuffmanTable;

class RstDecodeHuffmanLUT {
public:
    struct Entry {
        int32_t length; // 0: no code of up to B bits begins here
        int32_t value;
    };

    // Builds 2^bits entries (bits 1 to 16) from the table's codes; indexes that
    // no code begins hold (0, unmatched). A code longer than `bits` leaves the
    // (length, value) of the last such code at the index of its first bits.
    // Reports -1 when the entries cannot be allocated (valid() is then false).
    RstDecodeHuffmanLUT(int bits, const RstHuffmanTable& table, int32_t unmatched);
    virtual ~RstDecodeHuffmanLUT() = default;
    RstDecodeHuffmanLUT(const RstDecodeHuffmanLUT&) = delete;
    RstDecodeHuffmanLUT& operator=(const RstDecodeHuffmanLUT&) = delete;

    bool valid() const { return !entries_.empty(); }
    int bits() const { return bits_; }
    uint32_t size() const { return uint32_t(entries_.size()); }
    const Entry& operator[](uint32_t index) const { return entries_[index]; }
    const Entry* data() const { return entries_.data(); }

private:
    int bits_;
    std::vector<Entry> entries_;
};
