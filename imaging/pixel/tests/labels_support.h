// What the label tests share beside the bilevel pages of tests/support:
// sources of label lines (malformed ones too), and the label images a node
// delivers, read back as rasters and runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/rle_line.h"
#include "imaging/pixel/label_rect.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace labels_test {

using kv::test::bilevel;
using kv::test::random_marks;
using kv::test::Raster;
using kv::test::read_runs_packed;
using kv::test::Runs;
using kv::test::runs_of;
using kv::test::runs_source;
using LabelRuns = std::vector<RstRunN>;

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
// The packed raster set where the words are non-zero.
Raster mask_of(const std::vector<uint32_t>& words, int width, int height);

std::string describe(const RstLabelRect& r);
std::string describe(const std::vector<RstLabelRect>& rects);

} // namespace labels_test
