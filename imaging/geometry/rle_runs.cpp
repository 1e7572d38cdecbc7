/*
 * Reads bilevel run-length lines into clipped pairs of words, mirrors such pairs for turned lines
 * and writes them back with their end mark, eight bytes a run. Words are copied bytewise, so lines
 * may start at any address.
 */
#include "imaging/geometry/rle_runs.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

int32_t word_at(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void put_word(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace

void rst_rle_clipped_runs(const uint8_t* line, int bytes, int32_t width,
                          std::vector<int32_t>& runs) {
    runs.clear();
    const int pairs = bytes > 0 ? bytes / 8 : 0;
    for (int i = 0; i < pairs; ++i) {
        int32_t first = word_at(line + 8 * i);
        int32_t last = word_at(line + 8 * i + 4);
        if (first == -1 && last == -1) {
            break;
        }
        first = std::max<int32_t>(first, 0);
        last = std::min<int32_t>(last, width - 1);
        // With width 10, {-3, 4} is cut to {0, 4}, while {12, 15} becomes {12, 9} and is dropped.
        if (first > last) {
            continue;
        }
        runs.push_back(first);
        runs.push_back(last);
    }
}

int rst_rle_write_runs(uint8_t* line, const int32_t* words, size_t count, int capacity) {
    // Eight bytes are set aside for the end mark, so capacity 24 leaves room for two runs. The
    // mark is written even when no run fits.
    const size_t room = capacity >= 8 ? size_t(capacity - 8) / 8 : 0;
    const size_t pairs = std::min(count / 2, room);
    for (size_t i = 0; i < pairs; ++i) {
        put_word(line + 8 * i, words[2 * i]);
        put_word(line + 8 * i + 4, words[2 * i + 1]);
    }
    put_word(line + 8 * pairs, -1);
    put_word(line + 8 * pairs + 4, -1);
    return int(8 * pairs + 8);
}

void rst_rle_mirror_runs(std::vector<int32_t>& words, int32_t span) {
    const size_t pairs = words.size() / 2;
    for (size_t i = 0; i < pairs / 2; ++i) {
        const size_t j = pairs - 1 - i;
        std::swap(words[2 * i], words[2 * j]);
        std::swap(words[2 * i + 1], words[2 * j + 1]);
    }
    // Start and end trade places too: with span 10, {2, 3}, {6, 8} becomes {1, 3}, {6, 7}.
    for (size_t i = 0; i < pairs; ++i) {
        const int32_t s = words[2 * i];
        const int32_t e = words[2 * i + 1];
        words[2 * i] = span - 1 - e;
        words[2 * i + 1] = span - 1 - s;
    }
}

int64_t rst_rle_line_bytes(int64_t width) {
    // Separate runs need a 0-pixel between them, so width 5 holds at most 3 runs: 24 bytes and 8
    // for the mark.
    return (std::max<int64_t>(width, 0) + 1) / 2 * 8 + 8;
}
