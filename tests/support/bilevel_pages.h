// Bilevel test pages: pictures drawn as text, seeded pages of random marks,
// and their run-length lines as sources and back as rasters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/raster_rig.h"

namespace kv::test {

using Runs = std::vector<std::pair<int, int>>;

// Pixel (x, y) of a packed 1-bit raster; set_bit ignores places outside it.
void set_bit(Raster& r, int x, int y);
bool bit(const Raster& r, int x, int y);

// Rows of '#' (set) and anything else (clear) as a packed 1-bit raster of
// the given colour type (gray-reverse unless told).
Raster bilevel(const std::vector<std::string>& rows, const RstColorType* type = nullptr);
// A page of random marks: strokes, blobs and specks on a clear ground, some
// touching the border; `density` 1 ... 8 sets how many.
Raster random_marks(int width, int height, uint32_t seed, int density = 4);
// The runs of each row of a packed raster.
std::vector<Runs> runs_of(const Raster& packed);
// A packed raster's rows, or any rows of runs, as a source of bilevel
// run-length lines (form 15) under the raster's header; the rows listed in
// `unended` (not the first) come without their end pair.
RstRoot* runs_source(const Raster& packed, std::shared_ptr<SourceLog> log = {});
RstRoot* runs_source(int width, const std::vector<Runs>& rows, const RstColorType* type = nullptr,
                     std::shared_ptr<SourceLog> log = {}, const std::vector<size_t>& unended = {});
// Every row of bilevel run-length lines a node delivers, painted into a
// packed raster of the node's size.
Raster read_runs_packed(RstRoot* node);

} // namespace kv::test
