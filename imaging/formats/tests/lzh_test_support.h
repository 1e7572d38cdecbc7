// What the LZH tests share: coding a buffer in pieces of a given size, and
// the inputs worth coding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzh_test {

struct Coded {
    std::vector<uint8_t> bytes; // as the callback received them
    std::vector<size_t> pieces; // the size of every callback call
    int64_t count = 0;          // the encoder's output count
    uint32_t check = 0;         // the encoder's check word
};

// Codes `input` handed over in pieces of `piece` bytes (0: all at once),
// with a callback, or only counting.
Coded code(const std::vector<uint8_t>& input, size_t piece, bool with_callback = true);

// Deterministic inputs: random bytes, English-like text, a thumbnail-like
// bitmap with long flat runs.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed);
std::vector<uint8_t> text_bytes(size_t n);
std::vector<uint8_t> bitmap_bytes(int width, int height);

} // namespace lzh_test
