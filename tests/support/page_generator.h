// Synthetic scanned pages: deterministic, with smooth areas, edges, a flat
// block and text-like strokes, so that codecs meet what a scanner delivers.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::test {

// width x height pixels of `components` interleaved 8-bit samples; the seed
// varies the noise.
std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed = 1);

// A letter-like page for the benchmarks: a smooth background with a little
// noise and blocks of dark text strokes in alternate columns; the seed shifts
// the strokes and the noise from page to page.
std::vector<uint8_t> make_letter_page(int width, int height, int components, int seed = 0);

// A photograph-like page for the benchmarks, like a plasma fractal: each
// channel its own field of smooth gradients carrying texture down to single
// pixels, so that nearly every 8 x 8 block of every component keeps many AC
// coefficients after quantisation (a letter page's blocks are mostly flat).
std::vector<uint8_t> make_dense_page(int width, int height, int components, int seed = 0);

} // namespace kv::test
