// Synthetic scanned pages: deterministic, with smooth areas, edges, a flat
// block and text-like strokes, so that codecs meet what a scanner delivers.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::test {

// width x height pixels of `components` interleaved 8-bit samples; the seed
// varies the noise.
std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed = 1);

} // namespace kv::test
