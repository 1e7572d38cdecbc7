// What the label tests share: bilevel pictures drawn as text, random pages of
// marks, sources of run-length and label lines (malformed ones too), and the
// label images a node delivers, read back as rasters and runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/rle_line.h"
#include "imaging/pixel/label_rect.h"
#include "tests/support/raster_rig.h"

namespace labels_test {

using kv::test::Raster;
using Runs = std::vector<std::pair<int, int>>;
using LabelRuns = std::vector<RstRunN>;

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
RstRoot* runs_source(const Raster& packed, std::shared_ptr<kv::test::SourceLog> log = {});
RstRoot* runs_source(int width, const std::vector<Runs>& rows, const RstColorType* type = nullptr,
                     std::shared_ptr<kv::test::SourceLog> log = {},
                     const std::vector<size_t>& unended = {});
// Rows of {label, first, last} as a source of N-bit run-length label lines
// (form 16, 32 bits, colour type none); the rows listed in `unended` come
// without their end entry, as damaged lines may.
RstRoot* label_runs_source(int width, const std::vector<LabelRuns>& rows,
                           std::shared_ptr<kv::test::SourceLog> log = {},
                           const std::vector<size_t>& unended = {});
// Words row by row as a label raster source (32 bits, form 0, type none).
RstRoot* label_raster_source(int width, int height, const std::vector<uint32_t>& words,
                             std::shared_ptr<kv::test::SourceLog> log = {});
// An 8-bit raster whose bytes are the given rows.
Raster bytes_raster(const std::vector<std::vector<uint8_t>>& rows);

// Every row a label-raster node delivers, as words.
std::vector<uint32_t> read_words(RstRoot* node);
// Every row of run-length label lines, end entry left out.
std::vector<LabelRuns> read_label_runs(RstRoot* node);
// Label runs painted into a raster of words.
std::vector<uint32_t> paint(const std::vector<LabelRuns>& rows, int width);
// Every row of bilevel run-length lines a node delivers, painted into a
// packed raster of the node's size.
Raster read_runs_packed(RstRoot* node);
// The packed raster set where the words are non-zero.
Raster mask_of(const std::vector<uint32_t>& words, int width, int height);

std::string describe(const RstLabelRect& r);
std::string describe(const std::vector<RstLabelRect>& rects);

} // namespace labels_test
