// Bilevel run-length lines (encoding form 15) as the geometry passes read
// and write them: ascending {first, last} runs of 1-pixels, both inclusive,
// ended by {-1, -1}. Runs that come from outside are clipped to the width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The runs of a line of `bytes` bytes as {first, last} words, in line order,
// clipped to 0..width-1; pairs with nothing left are dropped. Stops at the
// end mark or at the bytes given, whichever comes first.
void rst_rle_clipped_runs(const uint8_t* line, int bytes, int32_t width,
                          std::vector<int32_t>& runs);

// Writes the {first, last} pairs of `words` (at most what `capacity` bytes
// hold besides the end mark) and the end mark; returns the bytes written.
int rst_rle_write_runs(uint8_t* line, const int32_t* words, size_t count, int capacity);

// {s, e} -> {span - 1 - e, span - 1 - s} with the order reversed, so that
// ascending runs ascend again.
void rst_rle_mirror_runs(std::vector<int32_t>& words, int32_t span);

// Room for the most runs a line of `width` pixels holds, and its end mark.
int64_t rst_rle_line_bytes(int64_t width);
