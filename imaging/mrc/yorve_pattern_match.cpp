/*
 * Turns an 8-bit raster into a mask of painted strokes, row by row, by comparing mean values of
 * cell groups in a sliding window. The constructor sorts the template's cells into centre, inner
 * and outer lists. Each read or skip moves the ring window down a row, picks candidate columns
 * from whole-row sums, tests those fully and paints hits into a circle of output slots. A hit can
 * paint up to kind rows above and below itself, so matching runs kind rows ahead of delivery.
 * initiate has to succeed before the first read, as it makes the ring and the row buffers.
 */
#include "imaging/mrc/yorve_pattern_match.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

const int32_t kThin[25] = {
    0,  0, -1,  0, 0,  //
    0,  0, 1,   0, 0,  //
    -3, 3, 255, 4, -4, //
    0,  0, 2,   0, 0,  //
    0,  0, -2,  0, 0,  //
};

const int32_t kThick[49] = {
    0,  0, -1,  -1,  -1,  0, 0,  //
    0,  0, 1,   1,   1,   0, 0,  //
    -3, 3, 255, 255, 255, 4, -4, //
    -3, 3, 255, 255, 255, 4, -4, //
    -3, 3, 255, 255, 255, 4, -4, //
    0,  0, 2,   2,   2,   0, 0,  //
    0,  0, -2,  -2,  -2,  0, 0,  //
};

RstKernel make_kernel(uint32_t side, const int32_t* codes) {
    RstKernel k;
    k.set(side, side, side / 2, side / 2, codes);
    return k;
}

// Keeps sum and count rather than a mean, so that match_at can join several groups and divide
// once. The mean rounds down and is 0 for an empty group.
struct Sum {
    uint32_t sum = 0;
    uint32_t count = 0;
    uint32_t mean() const { return count ? sum / count : 0; }
};

// Pairs 1 with 2 and 3 with 4. The last branch takes whatever is left, so the argument must be 1
// to 4.
int opposite(int side) {
    return side == 1 ? 2 : side == 2 ? 1 : side == 3 ? 4 : 3;
}

} // namespace

const RstKernel& RstYorvePatternMatch::thin_template() {
    static const RstKernel k = make_kernel(5, kThin);
    return k;
}

const RstKernel& RstYorvePatternMatch::thick_template() {
    static const RstKernel k = make_kernel(7, kThick);
    return k;
}

RstYorveMatchParam RstYorvePatternMatch::thin_param() {
    // The thin template has one centre cell, and the limit of 1 means that this cell must not hold
    // the window's minimum, as it would in a flat patch.
    return {1, 70, 10, 100, 1};
}

RstYorveMatchParam RstYorvePatternMatch::thick_param() {
    return {4, 120, 30, 100, 2};
}

RstYorvePatternMatch::RstYorvePatternMatch(RstRoot* input, const RstKernel& templ, uint8_t border,
                                           const RstYorveMatchParam& param)
    : RstProcess(input), template_(templ), border_(border), param_(param),
      count_(2 * param.kind + 1) {
    const RstHeader h(*input);
    width_ = uint32_t(std::max(h.width, 0));
    height_ = uint32_t(std::max(h.height, 0));
    for (uint32_t r = 0; r < template_.height; ++r) {
        for (uint32_t c = 0; c < template_.width; ++c) {
            const int32_t code = template_.at(c, r);
            const Cell cell{int32_t(r), int32_t(c)};
            if (code == 0) {
                continue;
            }
            // Each nonzero code enters all_, so outer cells, and codes that fit none of the groups
            // below, also count towards the window's minimum in match_at.
            all_.push_back(cell);
            if (code == 255) {
                centre_.push_back(cell);
            } else if (code >= 1 && code <= 4) {
                inner_[code].push_back(cell);
            } else if (code <= -1 && code >= -4) {
                outer_[-code].push_back(cell);
            }
        }
    }
    // The products of find_candidates: a sum of n cells is at most 255 n.
    uint64_t most = 0;
    for (int k = 1; k <= 4; ++k) {
        most = std::max<uint64_t>(most, inner_[k].size());
    }
    const uint64_t cells = centre_.size();
    // Both sides of the comparison in find_candidates stay within this product. The thick template
    // with its own parameters gives 285 * 9 * 3 = 7695. Where the product passes 32 bits, match_at
    // tests every column instead.
    prefilter_ = (255 + uint64_t(param_.contrast)) * cells * most <= UINT32_MAX;
}

RstYorvePatternMatch* RstYorvePatternMatch::create(RstRoot* input, const RstKernel* templ,
                                                   const uint8_t* border,
                                                   const RstYorveMatchParam& param) {
    const char* where = "RstYorvePatternMatch::create()";
    RstInputGuard guard(input);
    // A null border means none was given, while a border value of 0 is usable. The least size of 3
    // keeps the corner cells of match_at, such as row h - 2 or column 1, inside the window.
    const bool args_ok = templ && templ->coefficients() && border && param.kind >= 1 &&
                         param.kind <= 8 && templ->width >= 3 && templ->height >= 3;
    if (!rst_require_reader(input, where, args_ok)) {
        return nullptr;
    }
    const RstHeader h(*input);
    if (h.bits != 8 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.has_colormap()) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The node's own copy; the copy reports a template it cannot take.
    RstKernel copy;
    copy.set(templ->width, templ->height, templ->anchor_x, templ->anchor_y, templ->coefficients());
    if (!copy.coefficients()) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstYorvePatternMatch(input, copy, *border, param),
                          guard);
}

bool RstYorvePatternMatch::initiate() {
    const RstRingWindow w{int(template_.width), int(template_.height), int(template_.anchor_x),
                          int(template_.anchor_y)};
    ring_.reset(new (std::nothrow) RstFilterRingFill(source(), w, &border_));
    bool ok = ring_ && ring_->valid();
    if (ok) {
        try {
            // count_ - 1 is 2 * kind, which gives each slot kind spare bytes at both ends: width
            // 100 with kind 2 makes 104. Paint around the first and last columns lands there
            // without clipping.
            slots_.assign(size_t(count_), std::vector<uint8_t>(size_t(width_) + count_ - 1, 0));
            centre_sums_.assign(width_, 0);
            side_sums_.assign(width_, 0);
            across_.assign(width_, 0);
            // These ones remain in place when prefilter_ is off, because find_candidates then
            // returns at once; otherwise it rewrites the flags for each row.
            candidates_.assign(width_, 1);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        ring_.reset();
        rst_report(RST_E_NOMEM, "RstYorvePatternMatch::initiate()");
    }
    return ok;
}

bool RstYorvePatternMatch::match_next() {
    if (!ring_->advance()) {
        return false;
    }
    uint8_t* const* rows = ring_->rows();
    find_candidates(rows);
    for (uint32_t x = 0; x < width_; ++x) {
        if (candidates_[x]) {
            match_at(rows, int32_t(x), matched_);
        }
    }
    ++matched_;
    return true;
}

void RstYorvePatternMatch::sum_cells(uint8_t* const* rows, const std::vector<Cell>& cells,
                                     std::vector<uint32_t>& sums) const {
    uint32_t* out = sums.data();
    std::fill_n(out, width_, 0u);
    for (const Cell& c : cells) {
        const uint8_t* p = rows[c.row] + c.column;
        for (uint32_t x = 0; x < width_; ++x) {
            out[x] += p[x];
        }
    }
}

void RstYorvePatternMatch::find_candidates(uint8_t* const* rows) {
    if (!prefilter_) {
        return; // every column stays a candidate
    }
    // match_at wants a centre mean above the contrast, that is a sum of at
    // least (contrast + 1) n_c, and above the mean of some side by more than
    // the contrast. With the means rounded down, that needs centre / n_c >
    // side / n_k + contrast, so centre n_k > side n_c + contrast n_c n_k.
    const uint32_t contrast = param_.contrast;
    const uint32_t nc = uint32_t(centre_.size());
    sum_cells(rows, centre_, centre_sums_);
    const uint32_t* centre = centre_sums_.data();
    uint8_t* across = across_.data();
    std::fill_n(across, width_, uint8_t(0));
    for (int k = 1; k <= 4; ++k) {
        const uint32_t nk = uint32_t(inner_[k].size());
        if (nk == 0) {
            // A side without cells has the mean 0: the centre's own test
            // decides.
            std::fill_n(across, width_, uint8_t(1));
            break;
        }
        sum_cells(rows, inner_[k], side_sums_);
        const uint32_t* side = side_sums_.data();
        // Thick example with contrast 30: a centre sum of 1800 and a side sum of 300 give 1800 * 3
        // = 5400 against 300 * 9 + 30 * 9 * 3 = 3510, so the column passes for this side. One
        // passing side is enough.
        const uint32_t margin = contrast * nc * nk;
        for (uint32_t x = 0; x < width_; ++x) {
            across[x] |= uint8_t(centre[x] * nk > side[x] * nc + margin);
        }
    }
    // The same as a rounded-down mean above the contrast: with 9 cells and contrast 30 the sum
    // must reach 279, whose mean is 31.
    const uint32_t least = (contrast + 1) * nc;
    uint8_t* flags = candidates_.data();
    for (uint32_t x = 0; x < width_; ++x) {
        flags[x] = uint8_t(centre[x] >= least) & across[x];
    }
}

// With kind 2, rows 0 and 1 are matched here; read then matches row 2, the last one that can paint
// into output row 0.
bool RstYorvePatternMatch::prepare() {
    if (prepared_) {
        return true;
    }
    prepared_ = true;
    // Output row t takes paint from input rows t - kind ... t + kind.
    for (int32_t i = 0; i < param_.kind; ++i) {
        if (!match_next()) {
            return false;
        }
    }
    return true;
}

void RstYorvePatternMatch::paint(int32_t x, uint32_t y, int r0, int r1, int c0, int c1) {
    const int32_t k = param_.kind;
    for (int r = r0; r <= r1; ++r) {
        // Once prepare is done, delivered_ equals y - kind here, so the rows y - kind to y + kind
        // fall into count_ different slots and no undelivered row is overwritten. The signed type
        // lets rows above the image, such as -1 for y = 0 and kind 1, fail the test below.
        const int64_t out_row = int64_t(y) - k + r;
        if (out_row < int64_t(delivered_)) {
            continue;
        }
        std::vector<uint8_t>& slot = slots_[size_t(out_row % count_)];
        // Output column x - kind + c lies at x + c of the slot.
        std::fill(slot.begin() + x + c0, slot.begin() + x + c1 + 1, uint8_t(255));
    }
}

// First tests the centre against the side of the lowest mean, then looks for a straight stroke
// and, failing that, for a corner. A failed test returns without painting, which leaves the paint
// of neighbouring pixels as it is.
void RstYorvePatternMatch::match_at(uint8_t* const* rows, int32_t x, uint32_t y) {
    auto value = [&](const Cell& c) -> uint32_t { return rows[c.row][x + c.column]; };
    uint32_t minimum = 255;
    for (const Cell& c : all_) {
        minimum = std::min(minimum, value(c));
    }
    Sum centre;
    uint32_t centre_max = 0, at_minimum = 0;
    for (const Cell& c : centre_) {
        const uint32_t v = value(c);
        centre.sum += v;
        ++centre.count;
        centre_max = std::max(centre_max, v);
        at_minimum += v == minimum;
    }
    Sum inner[5], outer[5];
    for (int k = 1; k <= 4; ++k) {
        for (const Cell& c : inner_[k]) {
            inner[k].sum += value(c);
            ++inner[k].count;
        }
        for (const Cell& c : outer_[k]) {
            outer[k].sum += value(c);
            ++outer[k].count;
        }
    }
    const uint32_t contrast = param_.contrast;
    const uint32_t mean = centre.mean();
    if (!(at_minimum < param_.max_at_minimum && centre_max - mean <= param_.max_spread &&
          mean > contrast && minimum < 255 - contrast)) {
        return;
    }
    // The side across the stroke: the inner side of the lowest mean, the
    // first of equal ones.
    int s = 1;
    for (int k = 2; k <= 4; ++k) {
        if (inner[k].mean() < inner[s].mean()) {
            s = k;
        }
    }
    const uint32_t d = inner[s].mean();
    if (!(d < 255 - contrast && mean > d + contrast)) {
        return;
    }
    const int o = opposite(s);
    const uint32_t side = d, across = inner[o].mean();
    const int last = count_ - 1;
    // Testing mean > across first keeps the unsigned subtraction from wrapping. Thin example:
    // centre 200, above 40, below 60, left and right 180 make s = 1; 200 - 60 = 140 exceeds 10 and
    // the difference of 20 is within 100, so the stroke is straight and one pixel is painted.
    if (mean > across && mean - across > contrast &&
        uint32_t(std::abs(int32_t(side) - int32_t(across))) <= param_.side_tolerance) {
        paint(x, y, 1, last - 1, 1, last - 1);
        return;
    }
    // A bend or a stroke end: the outer cells beyond the side across, with
    // one of two corner pixels each, tell which way the stroke turns.
    const int32_t h = int32_t(template_.height), w = int32_t(template_.width);
    struct Corner {
        Cell pixel;      // added to the outer cells
        int sides[2];    // inner sides joined to the centre
        Cell centre_add; // pixel joined to the centre
        Cell side_add;   // pixel joined to side s
        int r0, r1, c0, c1;
    };
    Corner first, second;
    // Each case holds the two diagonal ways leading away from side s. For s = 1, above, first goes
    // down and left, second down and right. The ranges leave out the row and the column facing
    // away from that corner, which paints 2 by 2 pixels for kind 1 and 4 by 4 for kind 2.
    switch (s) {
    case 1:
        first = {{h - 1, 1}, {2, 3}, {h - 2, 1}, {1, 1}, 1, last, 0, last - 1};
        second = {{h - 1, w - 2}, {2, 4}, {h - 2, w - 2}, {1, w - 2}, 1, last, 1, last};
        break;
    case 2:
        first = {{0, 1}, {1, 3}, {1, 1}, {h - 2, 1}, 0, last - 1, 0, last - 1};
        second = {{0, w - 2}, {1, 4}, {1, w - 2}, {h - 2, w - 2}, 0, last - 1, 1, last};
        break;
    case 3:
        first = {{1, w - 1}, {4, 1}, {1, w - 2}, {1, 1}, 0, last - 1, 1, last};
        second = {{h - 2, w - 1}, {4, 2}, {h - 2, w - 2}, {h - 2, 1}, 1, last, 1, last};
        break;
    default:
        first = {{1, 0}, {3, 1}, {1, 1}, {1, 1}, 0, last - 1, 0, last - 1};
        second = {{h - 2, 0}, {3, 2}, {h - 2, 1}, {h - 2, 1}, 1, last, 0, last - 1};
        break;
    }
    const Sum& beyond = outer[o];
    // The added pixel keeps the divisor at 1 or more even when the template has no outer cells on
    // that side.
    const uint32_t k1 = (beyond.sum + value(first.pixel)) / (beyond.count + 1);
    const uint32_t k2 = (beyond.sum + value(second.pixel)) / (beyond.count + 1);
    const Corner& c = k1 < k2 ? first : second;
    const uint32_t k = k1 < k2 ? k1 : k2;
    const Sum& a = inner[c.sides[0]];
    const Sum& b = inner[c.sides[1]];
    const uint32_t new_centre =
        (centre.sum + a.sum + b.sum + value(c.centre_add)) / (centre.count + a.count + b.count + 1);
    const uint32_t new_side = (inner[s].sum + value(c.side_add)) / (inner[s].count + 1);
    if (new_centre > k && new_centre - k > contrast &&
        uint32_t(std::abs(int32_t(new_side) - int32_t(k))) <= param_.side_tolerance) {
        paint(x, y, c.r0, c.r1, c.c0, c.c1);
    }
}

void RstYorvePatternMatch::deliver(uint8_t* line) {
    std::vector<uint8_t>& slot = slots_[size_t(delivered_ % uint32_t(count_))];
    if (line) {
        std::copy_n(slot.begin() + param_.kind, width_, line);
    }
    // The slot serves output row delivered_ + count_ next, and old paint left in it would show up
    // there.
    std::fill(slot.begin(), slot.end(), uint8_t(0));
    ++delivered_;
}

int RstYorvePatternMatch::read(uint8_t* line) {
    if (delivered_ >= height_ || !prepare() || !match_next()) {
        return 0;
    }
    deliver(line);
    return int(width_);
}

uint32_t RstYorvePatternMatch::skip(uint32_t n) {
    uint32_t done = 0;
    if (!prepare()) {
        return 0;
    }
    // Every skipped row is matched and cleared as a read would, so that the
    // rows after the skip hold the paint of the rows before it.
    while (done < n && delivered_ < height_ && match_next()) {
        deliver(nullptr);
        ++done;
    }
    return done;
}

void RstYorvePatternMatch::reset() {
    // There is no ring before initiate has run or after it has failed.
    if (ring_) {
        ring_->restart();
    }
    for (std::vector<uint8_t>& slot : slots_) {
        std::fill(slot.begin(), slot.end(), uint8_t(0));
    }
    matched_ = 0;
    delivered_ = 0;
    prepared_ = false;
    source()->reset();
}
