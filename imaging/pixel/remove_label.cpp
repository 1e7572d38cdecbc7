/*
 * Decides which labels of a raster stay and rewrites the rest to 0 through a lookup table. In
 * initiate() the base allocates map_, the derived class zeroes the dropped records in the caller's
 * table, and one of the two make_table functions turns that table into map_. The thin-line node
 * does this on a raster held in memory and then serves finished rows, while the area node maps
 * each line as it is read. The order matters: the map is built from the record counts, so dropped
 * records must be zeroed first, and renumbering moves records, so old labels no longer index the
 * table afterwards.
 */
#include "imaging/pixel/remove_label.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// The zero count is what the make_table functions take as the sign of a removed label.
constexpr RstLabelRect kRemoved{0, 0, 0, 0, 0};

} // namespace

// --- the base ---------------------------------------------------------------------------

RstRemoveLabel::RstRemoveLabel(RstRoot* input, std::vector<RstLabelRect*>* rects, bool renumber)
    : RstProcess(input), rects_(rects), n_(uint32_t(rects->size())), renumber_(renumber) {}

bool RstRemoveLabel::inputs_ok(RstRoot* input, const std::vector<RstLabelRect*>* rects,
                               bool args_ok, const char* where) {
    // A null input fails the dynamic_cast, and the size bound keeps the constructor's cast to n_
    // exact. Null records are refused here because later steps dereference every record unchecked.
    bool given = dynamic_cast<RstRead*>(input) && rects && args_ok && rects->size() >= 2 &&
                 rects->size() <= UINT32_MAX &&
                 std::find(rects->begin(), rects->end(), nullptr) == rects->end();
    if (!given) {
        rst_report(RST_E_INVALID, where);
        return false;
    }
    RstHeader h(*input);
    if (h.bits != 32 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.color_type != rst_color_type_none() || h.width < 0 ||
        h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return false;
    }
    return true;
}

bool RstRemoveLabel::initiate() {
    header_ = RstHeader(*input());
    width_ = uint32_t(header_.width);
    height_ = uint32_t(header_.height);
    const int64_t line = int64_t(width_) * 4;
    // Widths above 536870911 would overflow the int line size. They skip the allocation, so an
    // empty map_ stands for both failures below.
    if (line <= INT32_MAX) {
        line_bytes_ = int(line);
        map_.reset(new (std::nothrow) uint32_t[n_]);
    }
    if (!map_) {
        rst_report(RST_E_NOMEM, "RstRemoveLabel::initiate()");
        return false;
    }
    return true;
}

bool RstRemoveLabel::make_table() {
    std::vector<RstLabelRect*>& rects = *rects_;
    map_[0] = 0;
    for (uint32_t i = 1; i < n_; ++i) {
        map_[i] = rects[i]->count ? i : 0;
    }
    return true;
}

bool RstRemoveLabel::make_table_renumber() {
    std::vector<RstLabelRect*>& rects = *rects_;
    // Record 0 is the background whatever its count: it stays record 0.
    map_[0] = 0;
    uint32_t k = 0;
    // Counts 5, 0, 7, 2 in records 1 to 4 map label 1 to 1, 2 to 0, 3 to 2 and 4 to 3, and leave
    // four records with the background. As k never passes i, a copy lands only on a record already
    // examined.
    for (uint32_t i = 1; i < n_; ++i) {
        if (rects[i]->count) {
            map_[i] = ++k;
            *rects[k] = *rects[i];
        } else {
            map_[i] = 0;
        }
    }
    // The surplus records are deleted, so they must come from plain new, and pointers the caller
    // kept to them dangle afterwards. n_ keeps the old count, because the raster still carries old
    // labels that map() has to look up.
    for (size_t i = size_t(k) + 1; i < rects.size(); ++i) {
        delete rects[i];
        rects[i] = nullptr;
    }
    rects.resize(size_t(k) + 1);
    if (rects.size() != size_t(k) + 1) {
        rst_report(RST_E_NOMEM, "RstRemoveLabel::make_table_renumber()");
        return false;
    }
    return true;
}

// --- thin lines -------------------------------------------------------------------------

RstRemoveThinLine* RstRemoveThinLine::create(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                             uint32_t width_limit, bool renumber) {
    const char* where = "RstRemoveThinLine::create()";
    RstInputGuard guard(input);
    if (!inputs_ok(input, rects, width_limit != 0, where)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstRemoveThinLine(input, rects, width_limit, renumber),
                          guard);
}

bool RstRemoveThinLine::solid(uint32_t label, const RstLabelRect& box) const {
    const int64_t h = h_;
    if (int64_t(box.bottom) - box.top <= 2 * h || int64_t(box.right) - box.left <= 2 * h) {
        return false;
    }
    // Candidate centres, kept so that every block lies inside the image
    // whatever the record says.
    const int64_t y0 = std::max<int64_t>(int64_t(box.top) + h, h);
    // The image bound for rows is one tighter than the one for columns, because a block ends at
    // row y + h but at column x + h - 1.
    const int64_t y1 = std::min<int64_t>(int64_t(box.bottom) - h, int64_t(height_) - 1 - h);
    const int64_t x0 = std::max<int64_t>(int64_t(box.left) + h, h);
    const int64_t x1 = std::min<int64_t>(int64_t(box.right) - h, int64_t(width_) - h);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1;) {
            // Columns x - h ... x + h - 1 of rows y - h ... y + h, from the
            // right: a column that breaks the block rules out every centre
            // up to h columns right of it.
            int64_t broken = -1;
            for (int64_t c = x + h - 1; c >= x - h && broken < 0; --c) {
                for (int64_t r = y - h; r <= y + h; ++r) {
                    if (raster_[size_t(r) * width_ + size_t(c)] != label) {
                        broken = c;
                        break;
                    }
                }
            }
            if (broken < 0) {
                return true;
            }
            // The next block starts just right of the broken column. With h = 2 and x = 10 the
            // block covers columns 8 to 11; a break in column 10 moves x to 13, whose block starts
            // at 11. The step is at least one column, so the loop ends.
            x = broken + h + 1;
        }
    }
    return false;
}

bool RstRemoveThinLine::initiate() {
    if (!RstRemoveLabel::initiate()) {
        return false;
    }
    const char* where = "RstRemoveThinLine::make_check()";
    const uint64_t pixels = uint64_t(width_) * height_;
    // This bound keeps the byte size of the raster and the row offsets within size_t, also where
    // that has 32 bits.
    if (pixels <= (uint64_t(SIZE_MAX) >> 3)) {
        raster_ = rst_page_array<uint32_t>(size_t(pixels));
        check_.reset(new (std::nothrow) uint8_t[n_]);
    }
    if (!raster_ || !check_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    // Lines go straight into the raster unless the input may deliver more
    // than a row of it.
    const int read_bytes = std::max(source()->line_bytes(), line_bytes_);
    std::unique_ptr<uint8_t[]> line;
    if (read_bytes > line_bytes_) {
        line.reset(new (std::nothrow) uint8_t[size_t(read_bytes)]);
        if (!line) {
            rst_report(RST_E_NOMEM, where);
            return false;
        }
    }
    for (uint32_t y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(raster_.get() + size_t(y) * width_);
        // A short row makes initiate() fail, so no unfilled row is ever judged or served.
        if (source()->read(line ? line.get() : row) < line_bytes_) {
            return false;
        }
        if (line) {
            std::memcpy(row, line.get(), size_t(line_bytes_));
        }
    }
    std::vector<RstLabelRect*>& rects = *rects_;
    // Record 0 counts as dropped as well, so the caller's background record is zeroed below; label
    // 0 maps to 0 either way.
    check_[0] = 0;
    for (uint32_t j = 1; j < n_; ++j) {
        // Testing the count first spares empty records the raster scan.
        check_[j] = rects[j]->count && solid(j, *rects[j]);
    }
    for (uint32_t j = 0; j < n_; ++j) {
        if (!check_[j]) {
            *rects[j] = kRemoved;
        }
    }
    if (!(renumber_ ? make_table_renumber() : make_table())) {
        return false;
    }
    // Mapping overwrites the old labels that solid() compares with, so it has to follow all of
    // those calls and run only once. The width test keeps width_ - 1 from wrapping on an empty
    // image.
    for (uint32_t y = 0; y < height_ && width_ > 0; ++y) {
        map_row(raster_.get() + size_t(y) * width_, 0, width_ - 1);
    }
    // The raster holds everything the input gave.
    end_inputs();
    return true;
}

int RstRemoveThinLine::read(uint8_t* line) {
    if (position_ >= height_) {
        return 0;
    }
    std::memcpy(line, raster_.get() + size_t(position_++) * width_, size_t(line_bytes_));
    return line_bytes_;
}

uint32_t RstRemoveThinLine::skip(uint32_t n) {
    // position_ never passes height_, so the difference cannot wrap.
    uint32_t done = std::min(n, height_ - position_);
    position_ += done;
    return done;
}

bool RstRemoveThinLine::stored_lines(RstStoredLines& lines) const {
    if (!raster_) {
        return false;
    }
    // The rows are described, not consumed: position_ stays where it is, and the pointer is good
    // only as long as this node holds raster_.
    lines.first = reinterpret_cast<const uint8_t*>(raster_.get() + size_t(position_) * width_);
    lines.step = int64_t(width_) * 4;
    lines.line_bytes = line_bytes_;
    lines.count = height_ - position_;
    lines.copy_line = nullptr;
    return true;
}

// --- area -------------------------------------------------------------------------------

RstRemoveArea* RstRemoveArea::create_mode(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                          int mode, const RstRemoveAreaLimits& limits,
                                          bool renumber, const RstRectangleRange* range) {
    const char* where = "RstRemoveArea::create()";
    RstInputGuard guard(input);
    if (!inputs_ok(input, rects, true, where)) {
        return nullptr;
    }
    if (range) {
        RstHeader h(*input);
        const size_t rows = size_t(h.height);
        bool fits = range->begin_.size() >= rows && range->end_.size() >= rows;
        for (size_t y = 0; fits && y < rows; ++y) {
            // An end column before the begin column marks a row without any columns and passes.
            // Otherwise, at width 100, end 99 fits and end 100 is refused.
            fits = range->end_[y] < range->begin_[y] || range->end_[y] < uint32_t(h.width);
        }
        if (!fits) {
            rst_report(RST_E_INVALID, where);
            return nullptr;
        }
    }
    return rst_create_end(
        new (std::nothrow) RstRemoveArea(input, rects, mode, limits, renumber, range), guard);
}

RstRemoveArea* RstRemoveArea::create(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                     const RstRemoveAreaLimits& limits, bool renumber,
                                     const RstRectangleRange* range) {
    return create_mode(input, rects, 3, limits, renumber, range);
}

RstRemoveArea* RstRemoveArea::create(RstRoot* input, std::vector<RstLabelRect*>* rects,
                                     bool renumber, const RstRectangleRange* range) {
    // Mode 4 skips the limit test in initiate(), so these zero limits are not consulted.
    return create_mode(input, rects, 4, {0, 0, 0}, renumber, range);
}

bool RstRemoveArea::initiate() {
    if (!RstRemoveLabel::initiate()) {
        return false;
    }
    std::vector<RstLabelRect*>& rects = *rects_;
    if (mode_ == 3) {
        // A record must reach all three limits, and one that just equals them stays. Box edges are
        // inclusive: columns 4 to 5 are 2 wide and fail a minimum width of 3.
        for (RstLabelRect* r : rects) {
            // Unsigned on purpose: an empty record's box wraps to a huge size.
            if (r->count < limits_.min_count || r->right - r->left + 1 < limits_.min_width ||
                r->bottom - r->top + 1 < limits_.min_height) {
                *r = kRemoved;
            }
        }
    }
    if (!(renumber_ ? make_table_renumber() : make_table())) {
        return false;
    }
    const char* where = "RstRemoveArea::initiate";
    try {
        // This is the last use of the caller's range, which must stay valid until then; read()
        // works on the node's own copy.
        range_.reset(caller_range_ ? new RstRectangleRange(*caller_range_)
                                   : new RstRectangleRange(width_, height_));
    } catch (const std::bad_alloc&) {
        range_.reset();
    }
    const int read_bytes = std::max(source()->line_bytes(), line_bytes_);
    // The extra entry covers byte counts that are not a multiple of 4 (10 bytes need 3 entries)
    // and keeps the buffer non-empty at width 0.
    line_.reset(new (std::nothrow) uint32_t[size_t(read_bytes / 4 + 1)]);
    if (!range_ || range_->begin_.size() < height_ || range_->end_.size() < height_ || !line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

int RstRemoveArea::read(uint8_t* line) {
    if (position_ >= height_ ||
        source()->read(reinterpret_cast<uint8_t*>(line_.get())) < line_bytes_) {
        return 0;
    }
    const uint32_t y = position_++;
    const uint32_t begin = range_->begin_column(y);
    const uint32_t end = range_->end_column(y);
    // Pixels outside begin to end keep their input labels, even when the table was renumbered.
    if (width_ > 0 && begin <= end) {
        map_row(line_.get(), begin, std::min(end, width_ - 1));
    }
    std::memcpy(line, line_.get(), size_t(line_bytes_));
    return line_bytes_;
}

uint32_t RstRemoveArea::skip(uint32_t n) {
    // Counting what the source really skipped keeps position_ in step with it; otherwise read()
    // would apply the range of a wrong row.
    uint32_t done = source()->skip(std::min(n, height_ - position_));
    position_ += done;
    return done;
}

void RstRemoveArea::reset() {
    // Only the reading position starts over. The map and the range stay, since the decisions were
    // made once in initiate().
    position_ = 0;
    source()->reset();
}
