/*
 * Converts lines of pixels through a lattice of output colours, blending the corners of the
 * simplex around each input pixel with integer weights. mdlut_create checks the parameters against
 * the source's description, copies the table and selects the line routine for the channel counts
 * and sample width. Each line call then pulls one line from the source into source_line and
 * interpolates it into the caller's buffer. Ending the engine frees its buffers and then ends the
 * source.
 */
#include "imaging/color/mdlut_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// base must stay the first member, because callers hold a pointer to it that is cast back to the
// engine. The record is allocated zeroed, so an engine that is only partly built can be ended: its
// unset buffers are null and free accepts them.
struct mdlut_engine {
    RstInstanceTamvir base;
    RstInstanceTamvir* source;
    uint16_t color_code;
    int32_t width;
    uint8_t* source_line;
    int32_t grid_points;
    int32_t outputs;
    int32_t inputs;
    int32_t sample_bits;
    void* grid;
    uint32_t fraction_mask;
    int32_t cell_shift;
};

// Weighted sums: 8-bit entries fit 64 bits for three and four inputs; 16-bit
// entries with four inputs need up to 80 bits.
template <class Sample, int M> struct SumType { using type = uint64_t; };
// Three 16-bit inputs still fit 64 bits: the largest sum, on a two-point grid, is 65535^3 times an
// entry of 65535, just below 2^64.
template <> struct SumType<uint16_t, 4> { using type = unsigned __int128; };

template <int M, int N, class Sample> int mdlut_line(RstInstanceTamvir* self, void* buffer) {
    mdlut_engine* e = reinterpret_cast<mdlut_engine*>(self);
    int r = e->source->line(e->source, e->source_line);
    e->base.status = r;
    // On a result of 0 or less the output buffer is left untouched and the source's code is passed
    // on.
    if (r <= 0) {
        return r;
    }
    using Sum = typename SumType<Sample, M>::type;
    const Sample* in = reinterpret_cast<const Sample*>(e->source_line);
    Sample* out = static_cast<Sample*>(buffer);
    const Sample* grid = static_cast<const Sample*>(e->grid);
    const int shift = e->cell_shift;
    const uint32_t mask = e->fraction_mask;
    const uint32_t last_cell = static_cast<uint32_t>(e->grid_points - 2);
    const uint32_t g = static_cast<uint32_t>(e->grid_points);
    uint32_t stride[M];
    // Strides count samples, not bytes, with the last axis fastest. Three inputs, three outputs
    // and 17 points give 867, 51 and 3.
    stride[M - 1] = N;
    for (int k = M - 2; k >= 0; --k) {
        stride[k] = stride[k + 1] * g;
    }
    for (int32_t p = 0; p < e->width; ++p, in += M, out += N) {
        uint64_t f[M], w[M];
        uint32_t base = 0;
        for (int k = 0; k < M; ++k) {
            uint32_t x = in[k];
            uint32_t i = x >> shift;
            f[k] = x & mask;
            // The last cell is one step narrower, so that the largest sample lands exactly on the
            // last lattice point. With 8 bits and 17 points, 200 gives cell 12, fraction 8 of 16,
            // while 255 gives cell 15, fraction 15 of 15. The cell index never exceeds grid_points
            // - 2, so the corner one step up each axis stays inside the grid.
            w[k] = i < last_cell ? uint64_t{mask} + 1 : uint64_t{mask};
            base += i * stride[k];
        }
        uint64_t d = 1;
        for (int k = 0; k < M; ++k) {
            d *= w[k];
        }
        // s[k] is the fraction f[k] / w[k] scaled to the common denominator d, which keeps the
        // weights exact although cells may differ in width from axis to axis.
        uint64_t s[M];
        for (int k = 0; k < M; ++k) {
            uint64_t prod = f[k];
            for (int j = 0; j < M; ++j) {
                if (j != k) {
                    prod *= w[j];
                }
            }
            s[k] = prod;
        }
        // Axes by falling position t_k = f_k / w_k, compared without division.
        int order[M];
        for (int k = 0; k < M; ++k) {
            order[k] = k;
        }
        // Insertion sort with the fractions compared by cross-multiplication. Equal fractions keep
        // their axis order; the corner between them then gets weight 0, so the tie does not affect
        // the result.
        for (int a = 1; a < M; ++a) {
            int v = order[a];
            int b = a - 1;
            while (b >= 0 && f[order[b]] * w[v] < f[v] * w[order[b]]) {
                order[b + 1] = order[b];
                --b;
            }
            order[b + 1] = v;
        }
        // Walks from the cell's lowest corner to its highest, stepping along the axis with the
        // largest fraction first. The sort keeps each weight non-negative, and together they add
        // up to d. With widths of 16 and fractions 8, 4 and 12, d is 4096, s is 2048, 1024 and
        // 3072, the axis order is 2, 0, 1, and all four weights are 1024.
        uint32_t corner[M + 1];
        uint64_t weight[M + 1];
        corner[0] = base;
        weight[0] = d - s[order[0]];
        for (int j = 1; j <= M; ++j) {
            corner[j] = corner[j - 1] + stride[order[j - 1]];
            weight[j] = j < M ? s[order[j - 1]] - s[order[j]] : s[order[M - 1]];
        }
        for (int c = 0; c < N; ++c) {
            Sum sum = 0;
            for (int j = 0; j <= M; ++j) {
                sum += static_cast<Sum>(weight[j]) * grid[corner[j] + c];
            }
            // Narrow division where both fit 32 bits (every 8-bit grid of
            // more than two points): the quotient is the same, and cheaper.
            if (d <= UINT32_MAX && sum <= UINT32_MAX) {
                out[c] = static_cast<Sample>(uint32_t(sum) / uint32_t(d));
            } else {
                out[c] = static_cast<Sample>(sum / d);
            }
        }
    }
    return r;
}

} // namespace

// The eight line routines, one per input count, output count and sample width.
int mdlut_line_3to4_8(RstInstanceTamvir* s, void* b) {
    return mdlut_line<3, 4, uint8_t>(s, b);
}
int mdlut_line_3to4_16(RstInstanceTamvir* s, void* b) {
    return mdlut_line<3, 4, uint16_t>(s, b);
}
int mdlut_line_3to3_8(RstInstanceTamvir* s, void* b) {
    return mdlut_line<3, 3, uint8_t>(s, b);
}
int mdlut_line_3to3_16(RstInstanceTamvir* s, void* b) {
    return mdlut_line<3, 3, uint16_t>(s, b);
}
int mdlut_line_4to4_8(RstInstanceTamvir* s, void* b) {
    return mdlut_line<4, 4, uint8_t>(s, b);
}
int mdlut_line_4to4_16(RstInstanceTamvir* s, void* b) {
    return mdlut_line<4, 4, uint16_t>(s, b);
}
int mdlut_line_4to3_8(RstInstanceTamvir* s, void* b) {
    return mdlut_line<4, 3, uint8_t>(s, b);
}
int mdlut_line_4to3_16(RstInstanceTamvir* s, void* b) {
    return mdlut_line<4, 3, uint16_t>(s, b);
}

// Compares points - 1 with rising powers of two: 17 points give 4, while 18 give 0 as soon as 32
// passes 17. The loop also stops when power shifts out to 0, which covers points of 0, where the
// subtraction wraps.
int mdlut_grid_log2(unsigned points) {
    unsigned v = points - 1;
    int n = 1;
    for (unsigned power = 2; power != 0; power <<= 1, ++n) {
        if (power == v) {
            return n;
        }
        if (power > v) {
            return 0;
        }
    }
    return 0;
}

// Plain repeated multiplication that wraps modulo 2^32; an exponent of 0 gives 1.
uint32_t mdlut_ipow(uint32_t base, uint32_t exponent) {
    uint32_t r = 1;
    while (exponent--) {
        r *= base;
    }
    return r;
}

// Lets the source fill in the description, then replaces only the format: bits per pixel in the
// upper half, the colour code in the lower. Three 8-bit outputs put 24 in the upper half. The
// format is written even if the source's begin failed, so callers must check the returned code.
int mdlut_begin(RstInstanceTamvir* self, void* description) {
    mdlut_engine* e = reinterpret_cast<mdlut_engine*>(self);
    int r = e->source->begin(e->source, description);
    e->base.status = r;
    RstTamvirDescription* d = static_cast<RstTamvirDescription*>(description);
    d->format = (static_cast<uint32_t>(e->sample_bits * e->outputs) << 16) | e->color_code;
    return r;
}

int mdlut_end(RstInstanceTamvir* self) {
    mdlut_engine* e = reinterpret_cast<mdlut_engine*>(self);
    if (!e) {
        return -2;
    }
    // The source pointer is saved first because the engine holding it is freed before the source
    // is ended. The source's own end code becomes the result.
    RstInstanceTamvir* source = e->source;
    std::free(e->grid);
    std::free(e->source_line);
    std::free(e);
    return source ? source->end(source) : 1;
}

namespace {

using LineRoutine = int (*)(RstInstanceTamvir*, void*);

// Returns null for a combination without an instantiated routine, such as two inputs, which
// mdlut_create turns into -2.
LineRoutine choose_line(int inputs, int outputs, int bits) {
    struct Entry {
        int inputs, outputs, bits;
        LineRoutine routine;
    };
    static const Entry table[] = {
        {3, 4, 8, mdlut_line_3to4_8}, {3, 4, 16, mdlut_line_3to4_16},
        {3, 3, 8, mdlut_line_3to3_8}, {3, 3, 16, mdlut_line_3to3_16},
        {4, 4, 8, mdlut_line_4to4_8}, {4, 4, 16, mdlut_line_4to4_16},
        {4, 3, 8, mdlut_line_4to3_8}, {4, 3, 16, mdlut_line_4to3_16},
    };
    for (const Entry& t : table) {
        if (t.inputs == inputs && t.outputs == outputs && t.bits == bits) {
            return t.routine;
        }
    }
    return nullptr;
}

// Releases what creation made, ends the source, and hands back a failed object.
RstInstanceTamvir* fail(mdlut_engine* e, RstInstanceTamvir* source, int code) {
    if (e) {
        // During creation the engine does not hold the source until the last steps, so it is
        // attached here for mdlut_end to end it too.
        e->source = source;
        mdlut_end(&e->base);
    } else if (source) {
        source->end(source);
    }
    return rst_tamvir_instance_failed(code);
}

} // namespace

RstInstanceTamvir* mdlut_create(RstInstanceTamvir* source, const mdlut_params* params,
                                uint16_t color_code) {
    mdlut_engine* e = static_cast<mdlut_engine*>(std::calloc(1, sizeof(mdlut_engine)));
    if (!e) {
        return fail(nullptr, source, -1);
    }
    if (!source) {
        return fail(e, nullptr, -2);
    }
    if (source->status <= 0) {
        return fail(e, source, source->status);
    }
    if (!params || params->outputs == 0 || params->inputs == 0 || params->grid_points == 0 ||
        !params->table) {
        return fail(e, source, -2);
    }
    // Only 8- and 16-bit samples and grids of 2^n + 1 points up to 129 are
    // served: other widths or grids would address cells outside the table.
    int n = mdlut_grid_log2(params->grid_points);
    if ((params->sample_bits != 8 && params->sample_bits != 16) || params->grid_points > 129 ||
        (n == 0 && params->grid_points != 2)) {
        return fail(e, source, -50);
    }
    // The source is begun here to learn its width and pixel format, and again when the caller
    // begins the engine, so its begin must tolerate a second call.
    RstTamvirDescription d{};
    int r = source->begin(source, &d);
    if (r <= 0) {
        return fail(e, source, r);
    }
    uint16_t bpp = static_cast<uint16_t>(d.format >> 16);
    uint16_t expected = static_cast<uint16_t>(params->sample_bits * params->inputs);
    if ((bpp == 8 && d.colormap) || bpp == 1 || bpp != expected) {
        return fail(e, source, -13);
    }
    int64_t width = d.width > 0 ? d.width : 0;
    size_t line_bytes = static_cast<size_t>(params->inputs * params->sample_bits * width / 8);
    // An empty line still asks for one byte, since malloc(0) may return null and would look like a
    // lack of memory.
    e->source_line = static_cast<uint8_t*>(std::malloc(line_bytes ? line_bytes : 1));
    if (!e->source_line) {
        return fail(e, source, -1);
    }
    e->grid_points = params->grid_points;
    e->outputs = params->outputs;
    e->inputs = params->inputs;
    e->sample_bits = params->sample_bits;
    e->width = static_cast<int32_t>(width);
    e->color_code = color_code;
    e->base.begin = mdlut_begin;
    e->base.end = mdlut_end;
    // 64-bit size: 129 points on four axes exceed 32 bits.
    uint64_t nodes = 1;
    for (int k = 0; k < params->inputs; ++k) {
        nodes *= params->grid_points;
    }
    uint64_t grid_bytes = nodes * params->outputs * params->sample_bits / 8;
    e->grid = grid_bytes <= SIZE_MAX / 2 ? std::malloc(static_cast<size_t>(grid_bytes)) : nullptr;
    if (!e->grid) {
        return fail(e, source, -1);
    }
    std::memcpy(e->grid, params->table, static_cast<size_t>(grid_bytes));
    // The top n bits of a sample select the cell and the rest are the fraction: 8 bits with 17
    // points give shift 4 and mask 15. Two points have n = 0, so the shift is 8 and the whole
    // range is a single cell.
    e->cell_shift = e->sample_bits - n;
    e->fraction_mask = (uint32_t{1} << e->cell_shift) - 1;
    LineRoutine line = choose_line(e->inputs, e->outputs, e->sample_bits);
    if (!line) {
        return fail(e, source, -2);
    }
    e->base.line = line;
    e->source = source;
    // Set last: until here status is the 0 left by calloc, which this engine itself treats as
    // failure when it checks a source.
    e->base.status = 1;
    return &e->base;
}
