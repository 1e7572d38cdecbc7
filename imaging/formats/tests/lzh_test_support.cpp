/*
 * Drives an LzhEncoder over a whole buffer and makes repeatable inputs for it. The coding function
 * starts the encoder with a callback that appends output to a Coded, feeds it, drains it with
 * finish, and only then takes count and check word. The generators use fixed arithmetic, so equal
 * arguments give equal bytes.
 */
#include "imaging/formats/tests/lzh_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/formats/lzh_encoder.h"

namespace lzh_test {

namespace {

int collect(void* user, const uint8_t* bytes, int count) {
    auto* coded = static_cast<Coded*>(user);
    coded->bytes.insert(coded->bytes.end(), bytes, bytes + count);
    coded->pieces.push_back(size_t(count));
    // A full count tells the encoder that the piece was taken; a smaller one fails the stream.
    return count;
}

} // namespace

Coded code(const std::vector<uint8_t>& input, size_t piece, bool with_callback) {
    Coded coded;
    LzhEncoder encoder;
    EXPECT_EQ(encoder.init(), 0);
    encoder.start(with_callback ? collect : nullptr, &coded);
    size_t at = 0;
    const size_t step = piece == 0 ? std::max<size_t>(input.size(), 1) : piece;
    while (at < input.size()) {
        const size_t n = std::min(step, input.size() - at);
        size_t given = 0;
        while (given < n) {
            // write may take fewer bytes than offered, so the rest is offered again from where it
            // stopped.
            int r = encoder.write(input.data() + at + given, int(n - given));
            EXPECT_GE(r, 0);
            if (r < 0) {
                return coded;
            }
            given += size_t(r);
        }
        at += n;
    }
    int r;
    int calls = 0;
    while ((r = encoder.finish()) > 0) {
        ++calls;
        EXPECT_LT(calls, 1 << 20);
    }
    EXPECT_EQ(r, 0);
    coded.count = encoder.output_count();
    coded.check = encoder.check_word();
    return coded;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    // Seed 0 starts at 1, since a zero state would stay zero through the shifts.
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : out) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = uint8_t(s);
    }
    return out;
}

std::vector<uint8_t> text_bytes(size_t n) {
    static const char* words[] = {"the ",   "scanner ", "page ",   "sends ", "a ",
                                  "button", ", ",       "folder ", "fax\n",  "address ",
                                  "book ",  "entry ",   "of ",     "and ",   "saved. "};
    std::vector<uint8_t> out;
    uint32_t s = 7;
    while (out.size() < n) {
        s = s * 1103515245u + 12345;
        // The high bits choose the word, as the low bits of this generator repeat quickly. The
        // first step gives 52332, and 52332 % 15 = 12 picks "of ".
        const char* w = words[(s >> 16) % 15];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(n);
    return out;
}

std::vector<uint8_t> bitmap_bytes(int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x) {
            // Two rows in nine carry dashes of three pixels in every seven, moving one pixel left
            // per row; the other seven rows are all 0xFF.
            const bool ink = (y % 9) < 2 && (x / 3 + y) % 7 < 3;
            out.push_back(ink ? uint8_t(20 + x % 3) : 0xFF);
        }
    }
    return out;
}

} // namespace lzh_test
