// Sample output of the JPEG decoder: the choice of inverse DCT per component
// and scale, the component planes of one MCU row, the MCU-row decoders
// (sequential, progressive, luminance only), chroma resampling and the line
// output (plane copy or interleaving, or colour lines converted to RGB
// straight from the planes).
#include <cstring>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/jpeg/jpeg_decoder_impl.h"
#include "imaging/jpeg/jpeg_primitives.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

inline uint8_t clamp_sample(int64_t v) {
    v += 128;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The sample of a block whose AC coefficients are all zero, exactly as its
// inverse DCT computes it.
inline uint8_t flat_sample(int kind, int64_t dc) {
    switch (kind) {
    case 0:
        return clamp_sample(rst_jpeg_islow_flat(int32_t(dc)));
    case 1:
        return clamp_sample(dc >> 13);
    case 3:
        return clamp_sample(dc >> 3);
    default:
        return clamp_sample((dc * 4) >> 5);
    }
}

inline void flat_block(uint8_t v, uint8_t* out, ptrdiff_t stride, int n) {
    // Most blocks of a page: a word a line instead of a call.
    const uint64_t word = 0x0101010101010101ull * v;
    switch (n) {
    case 8:
        for (int r = 0; r < 8; ++r, out += stride) {
            std::memcpy(out, &word, 8);
        }
        break;
    case 4:
        for (int r = 0; r < 4; ++r, out += stride) {
            std::memcpy(out, &word, 4);
        }
        break;
    case 2:
        std::memcpy(out, &word, 2);
        std::memcpy(out + stride, &word, 2);
        break;
    default:
        for (int r = 0; r < n; ++r, out += stride) {
            std::memset(out, v, size_t(n));
        }
        break;
    }
}

// A block of quantised coefficients whose DC value is `dc` (coef[0] unless
// that exceeds 16 bits): flat without AC, else through the dequantising
// transform where the component has one, else dequantised for its own.
inline void put_block(RstJPEGDecComponent* c, const int16_t* coef, int32_t dc, bool ac,
                      uint8_t* out) {
    if (!ac) {
        flat_block(flat_sample(c->flat_kind, rst_jpeg_dequantise(dc, c->dequant[0])), out,
                   c->plane_stride, c->block_size);
        return;
    }
    if (c->quant_idct && coef[0] == dc) {
        c->quant_idct(coef, &c->quant, out, c->plane_stride);
        return;
    }
    alignas(32) int32_t wide[64];
    if (c->dequant_in_32) {
        // No product can leave 32 bits: a plain multiply, which vectorises.
        for (int k = 0; k < 64; ++k) {
            wide[k] = int32_t(coef[k]) * c->dequant[k];
        }
    } else {
        for (int k = 0; k < 64; ++k) {
            wide[k] = rst_jpeg_dequantise(coef[k], c->dequant[k]);
        }
    }
    wide[0] = rst_jpeg_dequantise(dc, c->dequant[0]);
    c->idct(wide, out, c->plane_stride);
}

uint8_t* block_place(RstJPEGDecComponent* c, int mx, int h, int v) {
    return c->plane + int64_t(v) * c->block_size * c->plane_stride +
           (int64_t(mx) * c->h + h) * c->block_size;
}

void free_planes(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    for (int i = 0; i < 4; ++i) {
        rst_jpeg_free(e, d->comp[i].plane);
        rst_jpeg_free(e, d->comp[i].full);
        rst_jpeg_free(e, d->comp[i].coefficients);
        rst_jpeg_free(e, d->comp[i].nonzero);
        rst_jpeg_free(e, d->comp[i].ac_skip);
        d->comp[i].ac_skip = nullptr;
        d->comp[i].plane = d->comp[i].full = nullptr;
        d->comp[i].coefficients = nullptr;
        d->comp[i].nonzero = nullptr;
    }
    rst_jpeg_free(e, d->rgb_offsets);
    d->rgb_offsets = nullptr;
    rst_jpeg_free(e, d->rgb_line);
    d->rgb_line = nullptr;
    d->rgb_offsets_of = nullptr;
}

// Brings a plane to component 0's size: columns repeated or averaged, lines
// repeated or averaged (sum shifted by the power of two of the group).
void resample_general(RstJPEGDecoder* d, RstJPEGDecComponent* c) {
    const int tw = d->target_width, tl = d->out_mcu_lines;
    for (int line = 0; line < tl; ++line) {
        uint8_t* dst = c->full + int64_t(line) * tw;
        if (c->plane_lines > tl) {
            const int group = c->plane_lines / tl;
            int shift = 0;
            while ((1 << shift) < group) {
                ++shift;
            }
            for (int x = 0; x < tw; ++x) {
                const int sx = int(int64_t(x) * c->plane_width / tw);
                int sum = 0;
                for (int g = 0; g < group; ++g) {
                    sum += c->plane[int64_t(line * group + g) * c->plane_stride + sx];
                }
                dst[x] = uint8_t(sum >> shift);
            }
        } else {
            const int sl = int(int64_t(line) * c->plane_lines / tl);
            const uint8_t* src = c->plane + int64_t(sl) * c->plane_stride;
            for (int x = 0; x < tw; ++x) {
                dst[x] = src[int64_t(x) * c->plane_width / tw];
            }
        }
    }
}

int decode_sequential_row(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    const int ncomp = d->components >= 3 ? 3 : 1;
    const bool luma_only = d->luminance_only && ncomp == 3;
    alignas(32) int16_t coef[64];
    d->row_status = RST_JPEG_OK;
    for (int mx = 0; mx < d->mcus_per_row; ++mx) {
        const int restart = rst_jpeg_dec_count_restart(e, d->mcu_row == 0 && mx == 0);
        if (restart != RST_JPEG_OK) {
            return restart;
        }
        for (int i = 0; i < ncomp; ++i) {
            RstJPEGDecComponent* c = &d->comp[i];
            bool ended = false;
            for (int v = 0; v < c->v; ++v) {
                for (int h = 0; h < c->h; ++h) {
                    const bool write = !luma_only || i == 0;
                    if (ended) {
                        if (write) {
                            flat_block(128, block_place(c, mx, h, v), c->plane_stride,
                                       c->block_size);
                        }
                        continue;
                    }
                    int ac = 0;
                    int32_t dc = 0;
                    int r = c->dc_only ? rst_jpeg_dec_block_dc(e, c, &dc)
                                       : rst_jpeg_dec_block(e, c, coef, &dc, &ac);
                    if (r == RST_JPEG_E_SCAN_END) {
                        // The row is still delivered; the next restart marker
                        // puts the data back in step. Without restarts, or
                        // at a marker that is no restart, no data follows.
                        d->row_status = 3;
                        ended = true;
                        const int m = d->pending_marker;
                        if (d->restart_interval == 0 || m < 0xD0 || m > 0xD7) {
                            d->data_ended_early = 1;
                        }
                    } else if (r < 0) {
                        return r;
                    }
                    if (write) {
                        put_block(c, coef, dc, ac != 0, block_place(c, mx, h, v));
                    }
                }
            }
        }
    }
    return RST_JPEG_OK;
}

int output_progressive_row(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    const int ncomp = d->components >= 3 ? 3 : 1;
    const int used = d->luminance_only ? 1 : ncomp;
    for (int i = 0; i < used; ++i) {
        RstJPEGDecComponent* c = &d->comp[i];
        for (int v = 0; v < c->v; ++v) {
            const int64_t by = int64_t(d->mcu_row) * c->v + v;
            for (int bx = 0; bx < c->blocks_per_row; ++bx) {
                const int64_t at = by * c->blocks_per_row + bx;
                const int16_t* coef = c->coefficients + at * 64;
                uint8_t* out = c->plane + int64_t(v) * c->block_size * c->plane_stride +
                               int64_t(bx) * c->block_size;
                put_block(c, coef, coef[0], (c->nonzero[at] & ~1ull) != 0, out);
            }
        }
    }
    return RST_JPEG_OK;
}

} // namespace

namespace {

// Whether the frame can be delivered as asked: one or three components, a
// scan header read, an accepted marker kind, a scale the frame allows and
// every quantisation table defined. Sets the band of lines to deliver and
// whether the exact sequential path runs.
int check_request(RstJPEGDecoder* d) {
    if (d->components > 3 || d->components == 2) {
        return RST_JPEG_E_DATA;
    }
    if (!d->image_kind) {
        return RST_JPEG_E_MARKER;
    }
    if (!(d->marker_kind & d->accepted_kinds)) {
        return RST_JPEG_E_NOT_JPEG;
    }
    const int s = d->scale;
    if (s != 1 && s != 2 && s != 4 && s != 8) {
        return RST_JPEG_E_INVALID;
    }
    const bool progressive = d->frame_marker == 0xC2;
    if (progressive && s != 1) {
        return RST_JPEG_E_INVALID;
    }
    for (int i = 0; i < d->components; ++i) {
        // A progressive frame's component takes its table at its first scan,
        // which a DQT segment between scans may define.
        if (!d->tables.q_defined[d->comp[i].tq] && !(progressive && !d->comp[i].in_scan)) {
            return RST_JPEG_E_DATA;
        }
    }
    if (d->lines_wanted <= 0 || d->lines_wanted > d->height) {
        d->lines_wanted = d->height;
    }
    d->band_left = d->lines_wanted;
    d->fast_path = !progressive && !d->luminance_only && s == 1 && d->lines_wanted == d->height;
    return RST_JPEG_OK;
}

// The MCU grid and the delivered size.
void set_geometry(RstJPEGDecoder* d) {
    if (d->components == 1) {
        // A one-component scan is never interleaved: its MCU is one block.
        d->comp[0].h = d->comp[0].v = 1;
        d->comp[0].hdiv = d->comp[0].vdiv = 1;
        d->hmax = d->vmax = 1;
    }
    const int s = d->scale;
    d->mcu_width = 8 * d->hmax;
    d->mcu_height = 8 * d->vmax;
    d->mcus_per_row = (d->width + d->mcu_width - 1) / d->mcu_width;
    d->mcu_rows = (d->height + d->mcu_height - 1) / d->mcu_height;
    d->out_width = (d->width + s - 1) / s;
    d->out_height = (d->height + s - 1) / s;
    d->out_mcu_lines = d->vmax * (8 / s);
}

// A component's dequantisation from its quantisation table as it stands,
// in the form its inverse DCT takes.
void set_dequant(const RstJPEGDecoder* d, RstJPEGDecComponent* c) {
    const int32_t* q = d->tables.q[c->tq];
    if (c->flat_kind == 1) {
        rst_jpeg_aan_dequant(q, c->dequant);
    } else {
        std::memcpy(c->dequant, q, sizeof c->dequant);
    }
    rst_jpeg_idct_quant_prepare(c->dequant, &c->quant);
    c->dequant_in_32 = 1;
    for (int k = 0; k < 64; ++k) {
        // |coefficient| <= 32768, so entries up to 65535 keep products in 32 bits.
        if (c->dequant[k] < -65535 || c->dequant[k] > 65535) {
            c->dequant_in_32 = 0;
        }
    }
}

// The inverse DCT of a component's blocks of bs x bs output samples, the
// all-zero-AC result that goes with it, and its dequantisation table.
void choose_idct(RstJPEGDecoder* d, RstJPEGDecComponent* c, int bs) {
    c->block_size = bs;
    c->quant_idct = nullptr;
    switch (bs) {
    case 8:
        c->idct = d->fast_path ? rst_jpeg_kernels().idct_islow : rst_jpeg_idct_aan;
        c->quant_idct =
            d->fast_path ? rst_jpeg_kernels().idct_islow_quant : rst_jpeg_kernels().idct_aan_quant;
        c->flat_kind = d->fast_path ? 0 : 1;
        break;
    case 4:
        c->idct = rst_jpeg_idct_4x4;
        c->quant_idct = rst_jpeg_kernels().idct_4x4_quant;
        c->flat_kind = 2;
        break;
    case 2:
        c->idct = rst_jpeg_idct_2x2;
        c->quant_idct = rst_jpeg_kernels().idct_2x2_quant;
        c->flat_kind = 2;
        break;
    default:
        c->idct = rst_jpeg_idct_1x1;
        c->flat_kind = 3;
        break;
    }
    set_dequant(d, c);
}

// Component i's block grid, inverse DCT and plane of one MCU row; the bytes
// its coefficient buffer takes in a progressive frame.
int64_t set_component(RstJPEGDecoder* d, int i) {
    RstJPEGDecComponent* c = &d->comp[i];
    const int64_t cw = (int64_t(d->width) * c->h + d->hmax - 1) / d->hmax;
    const int64_t ch = (int64_t(d->height) * c->v + d->vmax - 1) / d->vmax;
    c->width_blocks = int32_t((cw + 7) / 8);
    c->height_blocks = int32_t((ch + 7) / 8);
    c->blocks_per_row = d->mcus_per_row * c->h;
    c->block_rows = d->mcu_rows * c->v;

    const int bs0 = 8 / d->scale;
    int bs = i == 0 ? bs0 : bs0 * c->hdiv;
    bs = bs > 8 ? 8 : bs;
    choose_idct(d, c, bs);
    c->plane_width = d->mcus_per_row * c->h * bs;
    c->plane_lines = c->v * bs;
    c->plane_stride = (c->plane_width + 31) & ~31;
    return int64_t(c->blocks_per_row) * c->block_rows * 64 * sizeof(int16_t);
}

// Whether component i's samples are replicated across and down, each
// serving two pixels of two lines (4:2:0).
bool chroma_across_and_down(const RstJPEGDecoder* d, int i) {
    const RstJPEGDecComponent& c = d->comp[i];
    return c.resample == 1 && c.plane_width * 2 == d->target_width &&
           c.plane_lines * 2 == d->out_mcu_lines;
}

// The planes of the delivered components, the coefficient buffers of a
// progressive frame, and how each delivered component comes to the size of
// the largest sampling: straight, by repetition while interleaving (factors
// 1 and 2), or through a resampled copy.
int allocate_output(RstJPEGEngine* e, bool progressive) {
    RstJPEGDecoder* d = e->decoder;
    const int ncomp = d->components;
    const int used = d->luminance_only || ncomp == 1 ? 1 : 3;
    d->target_width = d->mcus_per_row * d->hmax * (8 / d->scale);
    const int tw = d->target_width, tl = d->out_mcu_lines;
    for (int i = 0; i < ncomp; ++i) {
        RstJPEGDecComponent* c = &d->comp[i];
        if (i < used) {
            c->plane = static_cast<uint8_t*>(
                rst_jpeg_calloc(e, size_t(c->plane_stride) * c->plane_lines + 32, 1));
            if (!c->plane) {
                return RST_JPEG_E_NOMEM;
            }
        }
        if (progressive) {
            const size_t blocks = size_t(c->blocks_per_row) * c->block_rows;
            c->coefficients =
                static_cast<int16_t*>(rst_jpeg_calloc(e, blocks * 64, sizeof(int16_t)));
            c->nonzero = static_cast<uint64_t*>(rst_jpeg_calloc(e, blocks, sizeof(uint64_t)));
            if (!c->coefficients || !c->nonzero) {
                return RST_JPEG_E_NOMEM;
            }
        }
        // A 1 x 1 block is its DC value alone, and the blocks of a
        // component that is not delivered are decoded only to stay in step.
        c->dc_only = !progressive && (c->block_size == 1 || i >= used);
        if (c->dc_only) {
            c->ac_skip =
                static_cast<RstJPEGSkipTable*>(rst_jpeg_calloc(e, 1, sizeof(RstJPEGSkipTable)));
            if (!c->ac_skip) {
                return RST_JPEG_E_NOMEM;
            }
            rst_jpeg_dec_build_skip(&d->tables.ac[c->ac_table], c->ac_skip);
        }
        c->resample = 0;
        if (i < used) {
            const bool same_w = c->plane_width == tw;
            const bool twice_w = c->plane_width * 2 == tw;
            const bool same_l = c->plane_lines == tl;
            const bool twice_l = c->plane_lines * 2 == tl;
            if (same_w && same_l) {
                c->resample = 0;
            } else if (i > 0 && (same_w || twice_w) && (same_l || twice_l)) {
                c->resample = 1;
            } else {
                c->resample = 2;
                c->full =
                    static_cast<uint8_t*>(rst_jpeg_calloc(e, size_t(tw) * size_t(tl) + 32, 1));
                if (!c->full) {
                    return RST_JPEG_E_NOMEM;
                }
            }
        }
    }
    if (d->luma_of_rgb) {
        d->rgb_line = static_cast<uint8_t*>(rst_jpeg_calloc(e, size_t(d->out_width) * 3 + 32, 1));
        if (!d->rgb_line) {
            return RST_JPEG_E_NOMEM;
        }
    }
    if (used == 3 && chroma_across_and_down(d, 1) && chroma_across_and_down(d, 2)) {
        d->rgb_offsets = static_cast<uint8_t*>(
            rst_jpeg_calloc(e, rst_ycbcr_offsets_bytes(size_t(d->out_width)), 1));
        if (!d->rgb_offsets) {
            return RST_JPEG_E_NOMEM;
        }
    }
    return RST_JPEG_OK;
}

} // namespace

int rst_jpeg_dec_latch_dequant(RstJPEGDecoder* d, RstJPEGDecComponent* c) {
    if (!d->tables.q_defined[c->tq]) {
        return RST_JPEG_E_DATA;
    }
    set_dequant(d, c);
    c->dequant_latched = 1;
    return RST_JPEG_OK;
}

int rst_jpeg_dec_prepare_output(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    int r = check_request(d);
    if (r != RST_JPEG_OK) {
        return r;
    }
    set_geometry(d);
    int64_t coefficient_bytes = 0;
    for (int i = 0; i < d->components; ++i) {
        coefficient_bytes += set_component(d, i);
    }
    const bool progressive = d->frame_marker == 0xC2;
    if (progressive && coefficient_bytes > RST_JPEG_COEFFICIENT_BUDGET) {
        return RST_JPEG_E_NOMEM;
    }
    r = allocate_output(e, progressive);
    if (r != RST_JPEG_OK) {
        return r;
    }
    d->row_lines = d->row_line = 0;
    d->mcu_row = 0;
    rst_jpeg_dec_restart_hook(e);
    return RST_JPEG_OK;
}

int rst_jpeg_dec_decode_row(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    if (d->mcu_row >= d->mcu_rows) {
        return RST_JPEG_E_TOO_MANY_LINES;
    }
    const bool progressive = d->frame_marker == 0xC2;
    int r;
    if (progressive) {
        if (!d->progressive_done) {
            r = rst_jpeg_dec_progressive_scans(e);
            if (r < 0) {
                return r;
            }
            d->progressive_done = 1;
        }
        r = output_progressive_row(e);
    } else {
        if (d->band_left <= 0) {
            rst_jpeg_dec_align(d);
            d->band_left = d->lines_wanted;
        }
        r = decode_sequential_row(e);
    }
    if (r < 0) {
        return r;
    }
    const int used = d->luminance_only || d->components == 1 ? 1 : 3;
    for (int i = 0; i < used; ++i) {
        if (d->comp[i].resample == 2) {
            resample_general(d, &d->comp[i]);
        }
    }
    d->rgb_offsets_of = nullptr;
    const int first = d->mcu_row * d->out_mcu_lines;
    d->row_lines =
        d->out_height - first < d->out_mcu_lines ? d->out_height - first : d->out_mcu_lines;
    d->row_line = 0;
    ++d->mcu_row;
    return RST_JPEG_OK;
}

namespace {

// Where the current line's samples lie: plane 0's line and, for colour, the
// chroma lines with the shift that brings a pixel to its chroma sample.
struct LineSamples {
    const uint8_t* y;
    const uint8_t* c[2];
    int shift_x[2];
};

LineSamples line_samples(const RstJPEGDecoder* d) {
    const RstJPEGDecComponent& y = d->comp[0];
    const int row = d->row_line;
    const int tw = d->target_width, tl = d->out_mcu_lines;
    LineSamples s{};
    s.y = y.resample == 2 ? y.full + int64_t(row) * tw : y.plane + int64_t(row) * y.plane_stride;
    if (d->components == 1 || d->luminance_only) {
        return s;
    }
    for (int i = 0; i < 2; ++i) {
        const RstJPEGDecComponent& c = d->comp[i + 1];
        if (c.resample == 0) {
            s.c[i] = c.plane + int64_t(row) * c.plane_stride;
        } else if (c.resample == 1) {
            const int l = c.plane_lines * 2 == tl ? row / 2 : row;
            s.c[i] = c.plane + int64_t(l) * c.plane_stride;
            s.shift_x[i] = c.plane_width * 2 == tw ? 1 : 0;
        } else {
            s.c[i] = c.full + int64_t(row) * tw;
        }
    }
    return s;
}

void interleave(const LineSamples& s, uint8_t* line, int w) {
    if (s.shift_x[0] == s.shift_x[1]) {
        rst_jpeg_kernels().interleave_ycc(s.y, s.c[0], s.c[1], line, w, s.shift_x[0]);
        return;
    }
    for (int x = 0; x < w; ++x) {
        line[3 * x] = s.y[x];
        line[3 * x + 1] = s.c[0][x >> s.shift_x[0]];
        line[3 * x + 2] = s.c[1][x >> s.shift_x[1]];
    }
}

} // namespace

void rst_jpeg_dec_output_line(RstJPEGEngine* e, uint8_t* line) {
    const RstJPEGDecoder* d = e->decoder;
    const LineSamples s = line_samples(d);
    if (d->components == 1 || d->luminance_only) {
        std::memcpy(line, s.y, size_t(d->out_width));
        return;
    }
    if (d->luma_of_rgb) {
        interleave(s, d->rgb_line, d->out_width);
        rst_jpeg_rgb_to_luma(d->rgb_line, d->out_width, line);
        return;
    }
    interleave(s, line, d->out_width);
}

void rst_jpeg_dec_output_rgb_line(RstJPEGEngine* e, uint8_t* line) {
    RstJPEGDecoder* d = e->decoder;
    const LineSamples s = line_samples(d);
    const RstYCbCrKernels& k = rst_ycbcr_kernels();
    const size_t w = size_t(d->out_width);
    if (s.shift_x[0] == 0 && s.shift_x[1] == 0) {
        k.planar(s.y, s.c[0], s.c[1], line, w);
    } else if (s.shift_x[0] == 1 && s.shift_x[1] == 1) {
        if (d->rgb_offsets_of == s.c[0]) {
            k.with_offsets(s.y, d->rgb_offsets, line, w);
        } else {
            // The first line of its chroma line; in 4:2:0 the offsets stay
            // for the second.
            k.planar_h2(s.y, s.c[0], s.c[1], line, w, d->rgb_offsets);
            d->rgb_offsets_of = d->rgb_offsets ? s.c[0] : nullptr;
        }
    } else {
        interleave(s, line, d->out_width);
        k.interleaved(line, line, w);
    }
}

void rst_jpeg_dec_free_output(RstJPEGEngine* e) {
    free_planes(e);
}
