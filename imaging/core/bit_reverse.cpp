/*
 * Reverses the bit order of bytes passing through a linked input or output, using one table built
 * at compile time.
 */
#include "imaging/core/bit_reverse.h"

#include <array>

namespace {

constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (v & (1 << bit)) {
                // Bit 0 moves to bit 7 and so on: 0x06 becomes 0x60.
                r |= 0x80 >> bit;
            }
        }
        table[size_t(v)] = uint8_t(r);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kTable = make_table();

} // namespace

const uint8_t* rst_bit_reverse_table() {
    return kTable.data();
}

int BitReverseInput::get() {
    int c = link_->get();
    // Negative results are not data and pass through unchanged.
    return c < 0 ? c : kTable[size_t(c & 0xFF)];
}

int BitReverseInput::read(void* buf, int n) {
    int got = link_->read(buf, n);
    auto* p = static_cast<uint8_t*>(buf);
    for (int i = 0; i < got; ++i) {
        p[i] = kTable[p[i]];
    }
    return got;
}

int BitReverseOutput::put(int c) {
    return link_->put(kTable[size_t(c & 0xFF)]);
}

int BitReverseOutput::write(const void* buf, int n) {
    const auto* p = static_cast<const uint8_t*>(buf);
    int done = 0;
    // The caller's buffer is const, so bytes are reversed singly; the result counts those put
    // before the first failure.
    while (done < n && put(p[done]) != -1) {
        ++done;
    }
    return done;
}
