// The stroke detector of the white-paper text finder: a template laid over
// every pixel of an 8-bit raster (ink high, paper low) compares the stroke
// cells under its centre with the cells on its four sides. Where the centre
// stands out from the sides across it, a straight stroke is found; where
// one side across is not paper, the corner test looks for a bend or a
// stroke end. What is found is painted 255 into the output around the
// pixel; the output runs `kind` rows behind the input row matched last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/filter.h"
#include "imaging/pixel/kernel.h"

struct RstYorveMatchParam {
    // The centre cells holding the window's minimum must be fewer than this.
    uint8_t max_at_minimum;
    // The centre's maximum may exceed its mean by at most this.
    uint8_t max_spread;
    // How much the stroke must stand out.
    uint8_t contrast;
    // How far the side and the side across may differ.
    uint8_t side_tolerance;
    // 1 thin, 2 thick: the output neighbourhood painted is 2 kind + 1 wide.
    int32_t kind;
};

class RstYorvePatternMatch : public RstProcess {
public:
    // Template codes: 255 centre, k and -k (k = 1 above, 2 below, 3 left,
    // 4 right) the inner and outer cells of side k, 0 unused.
    static const RstKernel& thin_template();  // 5 x 5, anchor (2, 2)
    static const RstKernel& thick_template(); // 7 x 7, anchor (3, 3)
    static RstYorveMatchParam thin_param();   // {1, 70, 10, 100, 1}
    static RstYorveMatchParam thick_param();  // {4, 120, 30, 100, 2}

    // `border` is the byte outside the image. Null input, a template without
    // coefficients or no border -2, as is a template smaller than 3 x 3 or a
    // kind outside 1 ... 8 "RstYorvePatternMatch::create()"; the template's
    // own check -2 or -1 "RstKernel::set()"; an input that is not 8-bit, one
    // sample, packed lines without a colormap -3.
    static RstYorvePatternMatch* create(RstRoot* input, const RstKernel* templ,
                                        const uint8_t* border, const RstYorveMatchParam& param);

    void header(RstHeader& header) const override { input()->header(header); }
    // The input window and the output rows; -1
    // "RstYorvePatternMatch::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    // Leaves the node where n reads would: every row is matched and its
    // output row cleared, only not copied out.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return int(width_); }

private:
    RstYorvePatternMatch(RstRoot* input, const RstKernel& templ, uint8_t border,
                         const RstYorveMatchParam& param);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // The first rows matched before the first output row is complete.
    bool prepare();
    // Moves the window to the next input row and matches it.
    bool match_next();
    // Marks in `candidates_` the columns of the row that may hold a stroke:
    // those whose centre stands out by more than the contrast from the
    // whole sums of at least one inner side. A column left out cannot pass
    // the mean tests of match_at.
    void find_candidates(uint8_t* const* rows);
    void match_at(uint8_t* const* rows, int32_t x, uint32_t y);
    void paint(int32_t x, uint32_t y, int r0, int r1, int c0, int c1);
    // The next output row is complete: copy it out (when `line`), clear it.
    void deliver(uint8_t* line);

    struct Cell {
        int32_t row;
        int32_t column;
    };
    // sums[x]: the sum over `cells` of rows[row][x + column], every column.
    void sum_cells(uint8_t* const* rows, const std::vector<Cell>& cells,
                   std::vector<uint32_t>& sums) const;
    RstKernel template_;
    uint8_t border_;
    RstYorveMatchParam param_;
    int32_t count_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<Cell> centre_, all_;
    std::vector<Cell> inner_[5], outer_[5];
    // Whether the sums of find_candidates fit 32 bits (a small template).
    bool prefilter_ = false;
    std::vector<uint32_t> centre_sums_, side_sums_;
    std::vector<uint8_t> across_, candidates_;
    std::unique_ptr<RstFilterRingFill> ring_;
    // Output row t lives in slot t mod count until it is delivered.
    std::vector<std::vector<uint8_t>> slots_;
    uint32_t matched_ = 0;
    uint32_t delivered_ = 0;
    bool prepared_ = false;
};
