// A synthetic bilevel letter page for the bilevel codecs' benchmarks: lines
// of glyph-like strokes inside margins, deterministic.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::test {

// width x height pixels packed 8 to a byte, most significant bit first, rows
// of (width + 7) / 8 bytes; 1 = black. The seed varies the strokes from page
// to page.
std::vector<uint8_t> make_bilevel_text_page(int width, int height, uint32_t seed = 77);

} // namespace kv::test
