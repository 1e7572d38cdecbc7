// Label removal on label rasters (32-bit labels, form 0, as the label-
// rectangle node delivers them): per label a decision whether it stays, made
// while the node is created and shown in the caller's rectangle table
// (removed labels get all five fields 0), then the raster with the removed
// labels set to 0 and, on request, the others renumbered densely.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/page_memory.h"
#include "imaging/pixel/histogram.h"
#include "imaging/pixel/label_rect.h"

class RstRemoveLabel : public RstProcess {
public:
    void header(RstHeader& header) const override { header = header_; }
    bool initiate() override;
    int line_bytes() const override { return line_bytes_; }

protected:
    // `rects` is the caller's table, n = its size, record 0 the background.
    RstRemoveLabel(RstRoot* input, std::vector<RstLabelRect*>* rects, bool renumber);

    // Given input, a table of at least two records none of them null, and
    // `args_ok` (else -2); a label raster: 32 bits, 1 sample, sample format
    // 0, raw lines, colour type none (else -3).
    static bool inputs_ok(RstRoot* input, const std::vector<RstLabelRect*>* rects, bool args_ok,
                          const char* where);
    // The map of the records as they now stand: without renumbering a label
    // keeps its number while its record counts pixels; with renumbering the
    // table is compacted too. False after a report.
    bool make_table();
    bool make_table_renumber();
    // New label of `label`: 0 for the background, for removed labels and for
    // labels the table does not know.
    uint32_t map(uint32_t label) const { return label < n_ ? map_[label] : 0; }
    void map_row(uint32_t* row, uint32_t first, uint32_t last) const {
        for (uint32_t x = first; x <= last; ++x) {
            row[x] = map(row[x]);
        }
    }
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    std::vector<RstLabelRect*>* rects_;
    uint32_t n_;
    bool renumber_;
    std::unique_ptr<uint32_t[]> map_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int line_bytes_ = 0;
    uint32_t position_ = 0;
    RstHeader header_;
};

// Drops every label that holds no solid block: 2h + 1 rows by 2h columns of
// its own pixels, h = width limit / 2, inside a box larger than 2h + 1 both
// ways. Thin strokes and specks go; the raster is held whole.
class RstRemoveThinLine : public RstRemoveLabel {
public:
    // A width limit of 0 is refused with -2.
    static RstRemoveThinLine* create(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                     uint32_t width_limit, bool renumber);

    // Ends the input once the raster is held.
    bool initiate() override;
    // Rows from memory.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override { position_ = 0; }
    // The rows still to come, where they lie in the held raster.
    bool stored_lines(RstStoredLines& lines) const override;

private:
    RstRemoveThinLine(RstRoot* input, std::vector<RstLabelRect*>* rects, uint32_t width_limit,
                      bool renumber)
        : RstRemoveLabel(input, rects, renumber), h_(width_limit / 2) {}
    bool solid(uint32_t label, const RstLabelRect& box) const;

    uint32_t h_;
    RstPageArray<uint32_t> raster_;
    std::unique_ptr<uint8_t[]> check_;
};

// The three limits below which a label is dropped.
struct RstRemoveAreaLimits {
    uint32_t min_count;
    uint32_t min_width;
    uint32_t min_height;
};

// Drops labels by pixel count and box size (mode 3), or the labels whose
// records the caller has set to count 0 (mode 4); only within the range's
// columns of each row when a range is given. Streams one line at a time.
class RstRemoveArea : public RstRemoveLabel {
public:
    // A range must hold a begin and an end column for every row of the
    // image, end columns inside the width (else -2); the node copies it.
    static RstRemoveArea* create(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                 const RstRemoveAreaLimits& limits, bool renumber,
                                 const RstRectangleRange* range);
    static RstRemoveArea* create(RstRoot* input, std::vector<RstLabelRect*>* rects, bool renumber,
                                 const RstRectangleRange* range);

    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;

private:
    RstRemoveArea(RstRoot* input, std::vector<RstLabelRect*>* rects, int mode,
                  const RstRemoveAreaLimits& limits, bool renumber, const RstRectangleRange* range)
        : RstRemoveLabel(input, rects, renumber), mode_(mode), limits_(limits),
          caller_range_(range) {}
    static RstRemoveArea* create_mode(RstRoot* input, std::vector<RstLabelRect*>* rects, int mode,
                                      const RstRemoveAreaLimits& limits, bool renumber,
                                      const RstRectangleRange* range);

    int mode_;
    RstRemoveAreaLimits limits_;
    const RstRectangleRange* caller_range_;
    std::unique_ptr<RstRectangleRange> range_;
    std::unique_ptr<uint32_t[]> line_;
};
