// Baseline sequential encoder of the JPEG engine: lines are gathered into
// whole MCU rows, every row is coded and followed by a restart marker, and a
// stream that ends early gets its frame height patched.
#include <cstring>

#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

// Turns grey or three-component scan lines into a baseline JPEG stream. Creation settles the
// sampling first, because the plane sizes, the functions that store lines and gather MCUs, the
// block array and the block tables all follow from it. Start writes the headers; each line call
// then stores a line through line_function, and a full MCU row goes through encode_row: gather,
// transform, entropy code. Coded bytes collect in the entropy buffer while markers go straight to
// the stream, so the buffer must be flushed before any marker. Destroy closes an image that got
// fewer lines than declared, and the first failure sticks in the engine.
constexpr int32_t kEntropyBufferSize = 16384;
// Room one block may need: 64 codes of at most 27 bits, every byte stuffed.
constexpr int32_t kBlockReserve = 1024;

// Entries 0 to 2 divide the horizontal resolution of components 0 to 2, entries 3 to 5 the
// vertical one.
struct KindGeometry {
    uint8_t divisors[6];
};

// Indexed by kind: 4:4:4, 4:2:2, 4:2:0 and 4:1:1. In kind 2 both chroma divisors are 2, so a
// chroma block covers 16 x 16 pixels.
const KindGeometry kKinds[4] = {
    {{1, 1, 1, 1, 1, 1}},
    {{1, 2, 2, 1, 1, 1}},
    {{1, 2, 2, 1, 2, 2}},
    {{1, 4, 4, 1, 1, 1}},
};

// Component 0 has divisor 1 in each kind, so its vertical factor is the largest one: 16 lines for
// kind 2, 8 for the others.
int mcu_height(const RstJPEGEngine* e) {
    return 8 * e->v[0];
}

// ---- line functions: store one line, pad it to the padded width ----------

void store_gray(RstJPEGEngine* e, const uint8_t* line) {
    RstJPEGComponentPlane& p = e->planes[0];
    std::memcpy(p.line, line, e->width);
    // Repeating the last sample fills the blocks at the right edge with plausible data instead of
    // what an earlier row left there. A width of 10 is padded to 16 with six copies. Reading
    // line[width - 1] relies on creation having refused a width of 0.
    std::memset(p.line + e->width, line[e->width - 1], p.padded_width - e->width);
    p.line += p.stride;
}

void store_interleaved(RstJPEGEngine* e, const uint8_t* line) {
    RstJPEGComponentPlane& p = e->planes[0];
    size_t n = 3u * e->width;
    std::memcpy(p.line, line, n);
    // The last whole pixel is repeated rather than the last byte, which would smear one channel
    // across all three.
    const uint8_t* last = line + n - 3;
    for (int x = e->width; x < p.padded_width; ++x) {
        p.line[3 * x] = last[0];
        p.line[3 * x + 1] = last[1];
        p.line[3 * x + 2] = last[2];
    }
    p.line += p.stride;
}

// Needed because rounding can step just past the range: with the equations below, pure blue gives
// (2048 * 255 + 526336) >> 12 = 256 for cb, which a bare cast would turn into 0.
inline uint8_t clamp255(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Conversion 0 none, 1 the 4:1:1 path's own equations, 2 the library's
// 12-bit matrix (as the MCU kernels have it).
template <int Convert> void store_planes(RstJPEGEngine* e, const uint8_t* line) {
    uint8_t* y = e->planes[0].line;
    uint8_t* cb = e->planes[1].line;
    uint8_t* cr = e->planes[2].line;
    // The library converts the whole line in one call; the loop below is then skipped by its own
    // condition.
    if (Convert == 2) {
        rst_jpeg_rgb12_to_planes(line, e->width, y, cb, cr);
    }
    for (int x = 0; x < e->width && Convert != 2; ++x) {
        int32_t r = line[3 * x], g = line[3 * x + 1], b = line[3 * x + 2];
        if (Convert == 1) {
            y[x] = clamp255((1225 * r + 2404 * g + 467 * b + 2048) >> 12);
            cb[x] = clamp255((2048 * b - 1357 * g - 691 * r + 526336) >> 12);
            cr[x] = clamp255((2048 * r - 1715 * g - 333 * b + 526336) >> 12);
        } else {
            y[x] = static_cast<uint8_t>(r);
            cb[x] = static_cast<uint8_t>(g);
            cr[x] = static_cast<uint8_t>(b);
        }
    }
    // All three planes are stored and padded at full width here; the chroma planes shrink later,
    // when encode_row calls their resample function.
    for (int c = 0; c < 3; ++c) {
        RstJPEGComponentPlane& p = e->planes[c];
        std::memset(p.line + e->width, p.line[e->width - 1], p.padded_width - e->width);
        p.line += p.stride;
    }
}

// Four horizontally adjacent samples averaged into one, in place.
void down_sample_4x1(RstJPEGEngine* e, int c, int32_t, int32_t) {
    RstJPEGComponentPlane& p = e->planes[c];
    for (int l = 0; l < p.lines; ++l) {
        uint8_t* s = p.buffer + static_cast<size_t>(l) * p.stride;
        // Working left to right makes the in-place write harmless: output i lands at or before its
        // first input 4 * i, so no sample is overwritten before it is read. The shift truncates,
        // so 1, 2, 2, 2 gives 7 >> 2 = 1. Afterwards just the first quarter of each line holds
        // results.
        for (int i = 0; i < p.padded_width / 4; ++i) {
            s[i] =
                static_cast<uint8_t>((s[4 * i] + s[4 * i + 1] + s[4 * i + 2] + s[4 * i + 3]) >> 2);
        }
    }
}

// ---- MCU input ------------------------------------------------------------

inline void take_block(const uint8_t* src, ptrdiff_t step, int16_t* dst) {
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 8; ++i) {
            // Centres the samples on zero for the forward DCT: 0 becomes -128 and 255 becomes 127.
            dst[r * 8 + i] = static_cast<int16_t>(src[r * step + i] - 128);
        }
    }
}

void mcu_gray(RstJPEGEngine* e, int mcu) {
    const RstJPEGComponentPlane& p = e->planes[0];
    take_block(p.buffer + 8 * mcu, p.stride, e->block_array);
}

// Gathers four luminance blocks side by side, then one block of each chroma plane, the order in
// which encode_row codes them. Luminance advances 32 samples per MCU, chroma 8, which is right
// only after the planes have been reduced by 4.
void mcu_411(RstJPEGEngine* e, int mcu) {
    const RstJPEGComponentPlane* p = e->planes;
    for (int b = 0; b < 4; ++b) {
        take_block(p[0].buffer + 32 * mcu + 8 * b, p[0].stride, e->block_array + 64 * b);
    }
    take_block(p[1].buffer + 8 * mcu, p[1].stride, e->block_array + 64 * 4);
    take_block(p[2].buffer + 8 * mcu, p[2].stride, e->block_array + 64 * 5);
}

// Gathers an MCU from interleaved samples without colour conversion. F is fixed at compile time,
// so a later change of kernels does not reach it. The offset is in bytes: MCU 2 of width 16 starts
// at 3 * 16 * 2 = 96.
template <void (*F)(const uint8_t*, ptrdiff_t, int16_t*), int McuWidth>
void mcu_interleaved(RstJPEGEngine* e, int mcu) {
    const RstJPEGComponentPlane& p = e->planes[0];
    F(p.buffer + static_cast<size_t>(3) * McuWidth * mcu, p.stride, e->block_array);
}

// Like mcu_interleaved, but calls the converting kernel through the engine, which lets
// rst_jpeg_enc_use_kernels replace it after creation.
template <int McuWidth> void mcu_kernel(RstJPEGEngine* e, int mcu) {
    const RstJPEGComponentPlane& p = e->planes[0];
    e->mcu_kernel(p.buffer + static_cast<size_t>(3) * McuWidth * mcu, p.stride, e->block_array);
}

// ---- stream output ----------------------------------------------------------

int write_entropy(RstJPEGEngine* e) {
    if (e->entropy_fill > 0) {
        int32_t n = rst_jpeg_put_bytes(e, e->entropy_buffer, e->entropy_fill);
        // A short write is a failure, and the fill count is cleared just after a complete write.
        if (n != e->entropy_fill) {
            return RST_JPEG_E_IO;
        }
        e->entropy_fill = 0;
    }
    return RST_JPEG_OK;
}

// Writes past the entropy buffer, directly to the stream. Coded bytes still in the buffer would
// end up behind the marker, so callers flush first.
int marker(RstJPEGEngine* e, int code) {
    return rst_jpeg_put_byte(e, 0xFF) && rst_jpeg_put_byte(e, code) ? RST_JPEG_OK : RST_JPEG_E_IO;
}

int put16(RstJPEGEngine* e, unsigned v) {
    return rst_jpeg_put16(e, v) ? RST_JPEG_OK : RST_JPEG_E_IO;
}
int put8(RstJPEGEngine* e, int v) {
    return rst_jpeg_put_byte(e, v) ? RST_JPEG_OK : RST_JPEG_E_IO;
}

// Flushes the bit buffer (padding with 1 bits) and clears the predictors.
int restart_flush(RstJPEGEngine* e) {
    rst_jpeg_encode_huffman_flush(e->entropy_buffer, &e->entropy_fill, &e->huffman_state);
    int r = write_entropy(e);
    // Decoders restart DC prediction from 0 after a restart marker, so the encoder has to do the
    // same or every following DC value would be off. This happens even if the write failed.
    for (int c = 0; c < 3; ++c) {
        e->dc_pred[c] = 0;
    }
    return r;
}

// Rewinds the write positions without touching the samples. encode_row reads from the start of
// each buffer, so this may come before it.
void reset_line_pointers(RstJPEGEngine* e) {
    for (int c = 0; c < 3; ++c) {
        e->planes[c].line = e->planes[c].buffer;
    }
    e->mcu_line = 0;
}

// Repeats the last stored line until the MCU row is full.
void complete_row(RstJPEGEngine* e) {
    // Planes 1 and 2 have buffers just in the 4:1:1 layout; grey and interleaved samples live in
    // plane 0 alone.
    int planes = e->planes[1].buffer ? 3 : 1;
    for (int l = e->mcu_line; l < mcu_height(e); ++l) {
        for (int c = 0; c < planes; ++c) {
            RstJPEGComponentPlane& p = e->planes[c];
            // Copies the line above, padding included, so the current row must already hold a
            // line; otherwise this would read before the buffer. Both ways into finish_stream
            // guarantee that. For a height of 10 with 8-line rows, the second row has two lines
            // and gets six copies.
            std::memcpy(p.line, p.line - p.stride, p.stride);
            p.line += p.stride;
        }
    }
}

int encode_row(RstJPEGEngine* e) {
    // Must precede the MCU loop, which expects chroma already reduced. It works in place, so it
    // may run just once per filled row.
    for (int c = 1; c < 3; ++c) {
        if (e->resample[c]) {
            e->resample[c](e, c, e->resample_a[c], e->resample_b[c]);
        }
    }
    int result = RST_JPEG_OK;
    for (int mcu = 0; mcu < e->mcus_per_row; ++mcu) {
        ++e->mcu_count;
        e->mcu_input(e, mcu);
        // Transform the whole MCU first (two blocks per call where the kernel
        // allows; an odd count pairs the last block with the spare one), then
        // code its blocks in order.
        int16_t* block = e->block_array;
        if (e->block_pair_transform) {
            // With an odd block count the last pair reaches one block past the MCU: 4:4:4 has
            // three blocks, so the second call takes blocks 2 and 3. allocate_blocks provides that
            // extra block and build_tables gives it a table.
            for (int b = 0; b < e->blocks_per_mcu; b += 2) {
                e->block_pair_transform(block + 64 * b, e->block_tables[b], block + 64 * (b + 1),
                                        e->block_tables[b + 1]);
            }
        } else {
            for (int b = 0; b < e->blocks_per_mcu; ++b) {
                e->block_transform(block + 64 * b, e->block_tables[b]);
            }
        }
        // block moves on across the component loop, so the blocks must lie in component order, as
        // the gathering functions leave them.
        for (int c = 0; c < e->components; ++c) {
            const RstJPEGHuffmanEncodeSpec* dc = e->dc_spec[e->dc_selector[c]];
            const RstJPEGHuffmanEncodeSpec* ac = e->ac_spec[e->ac_selector[c]];
            for (int b = 0; b < e->blocks[c]; ++b, block += 64) {
                // A block that cannot be coded ends the row: the stream
                // would silently lack it otherwise.
                if (e->block_entropy(block, e->entropy_buffer, &e->entropy_fill, &e->dc_pred[c], dc,
                                     ac, &e->huffman_state) != 1) {
                    // This 0 differs from RST_JPEG_OK, so rst_jpeg_enc_put_line stores it as the
                    // failure and returns it for every later line.
                    return 0;
                }
                // Checked after each block so that the next one starts with at least 1024 bytes
                // free. By the bound above a block takes 64 * 27 = 1728 bits, 216 bytes, or 432
                // with every byte stuffed.
                if (e->entropy_fill > kEntropyBufferSize - kBlockReserve) {
                    if ((result = write_entropy(e)) != RST_JPEG_OK) {
                        return result;
                    }
                }
            }
        }
        // The interval equals the MCUs of a row, so this fires at the end of each row. The hook
        // comes first, because the coded bytes have to reach the stream before the marker.
        if (e->restart_interval && e->mcu_count >= e->restart_interval) {
            if ((result = e->restart_hook(e)) != RST_JPEG_OK) {
                return result;
            }
            // The last row is followed by EOI, not by a restart marker. This depends on
            // lines_written already including the row's last line, and on destroy lowering height
            // before it finishes a short image.
            if (e->lines_written < e->height) {
                if ((result = marker(e, 0xD0 + e->restart_counter)) != RST_JPEG_OK) {
                    return result;
                }
                // Restart markers cycle through 0xD0 to 0xD7, so after 7 the counter returns to 0.
                e->restart_counter = (e->restart_counter + 1) & 7;
            }
            e->mcu_count = 0;
        }
    }
    return result;
}

// Encodes the buffered (completed) row, flushes and writes EOI.
int finish_stream(RstJPEGEngine* e) {
    complete_row(e);
    reset_line_pointers(e);
    int r = encode_row(e);
    if (r == RST_JPEG_OK) {
        // Anything the coder still holds has to be out before EOI, which does not pass through the
        // entropy buffer.
        r = e->restart_hook(e);
    }
    if (r == RST_JPEG_OK) {
        r = marker(e, 0xD9);
    }
    return r;
}

// Also called through fail_create for an engine whose creation stopped halfway, so some of these
// parts may not have been allocated.
void free_encoder_parts(RstJPEGEngine* e) {
    for (int c = 0; c < 3; ++c) {
        rst_jpeg_free(e, e->planes[c].buffer);
        e->planes[c].buffer = nullptr;
    }
    rst_jpeg_free(e, e->block_array);
    for (int i = 0; i < 4; ++i) {
        rst_jpeg_huffman_table_free(e, &e->huffman[i]);
        rst_jpeg_free(e, e->qtables[i]);
    }
    for (int i = 0; i < 2; ++i) {
        rst_jpeg_free(e, e->dc_spec[i]);
        rst_jpeg_free(e, e->ac_spec[i]);
        rst_jpeg_free(e, e->fwd_qtables[i]);
    }
    rst_jpeg_free(e, e->entropy_buffer);
}

// Common exit for failed creation. The engine may be null when nothing was allocated yet, and the
// status pointer is optional.
int fail_create(RstJPEGEngine* e, int code, int* status_out) {
    if (e) {
        free_encoder_parts(e);
        rst_jpeg_context_free(e);
    }
    if (status_out) {
        *status_out = code;
    }
    return code;
}

int build_quant_tables(RstJPEGEngine* e, int32_t quality, const RstJPEGQuantBase* base) {
    int32_t lum[64], chrom[64];
    // Each table of the caller's base is optional by itself: a missing one is replaced by the
    // standard table, the other is kept.
    if (base) {
        std::memcpy(lum, base->luminance ? base->luminance : rst_jpeg_std_luminance_qtable(),
                    sizeof lum);
        std::memcpy(chrom,
                    base->chrominance ? base->chrominance : rst_jpeg_std_chrominance_qtable(),
                    sizeof chrom);
    } else {
        rst_jpeg_copy_base_quant_tables(lum, chrom);
    }
    // Grey images need one table; in colour images the two chroma components share the second.
    int count = e->components == 3 ? 2 : 1;
    const int* natural = rst_jpeg_natural_order();
    for (int t = 0; t < count; ++t) {
        e->qtables[t] = static_cast<int32_t*>(rst_jpeg_calloc(e, 65, sizeof(int32_t)));
        e->fwd_qtables[t] =
            static_cast<RstJPEGFwdQuantTable*>(rst_jpeg_calloc(e, 1, sizeof(RstJPEGFwdQuantTable)));
        // Whatever was allocated before the failure stays attached to the engine, where
        // fail_create finds and frees it.
        if (!e->qtables[t] || !e->fwd_qtables[t]) {
            return RST_JPEG_E_NOMEM;
        }
        const int32_t* src = t == 0 ? lum : chrom;
        uint8_t zigzag[64];
        for (int i = 0; i < 64; ++i) {
            e->qtables[t][i] = rst_jpeg_scale_quant(src[i], quality);
        }
        // The engine keeps its tables in natural order, while the forward table is initialised
        // from zig-zag order, so entry k is fetched from position natural[k].
        for (int k = 0; k < 64; ++k) {
            zigzag[k] = static_cast<uint8_t>(e->qtables[t][natural[k]]);
        }
        rst_jpeg_quant_fwd_table_init(zigzag, e->fwd_qtables[t]);
    }
    e->qtable_count = count;
    e->qtable_selector[0] = 0;
    // Chroma selects table 1 in colour images and falls back to table 0 when there is just one.
    e->qtable_selector[1] = e->qtable_selector[2] = count - 1;
    return RST_JPEG_OK;
}

} // namespace

// Slots 0 and 1 are the DC tables, 2 and 3 the AC tables. Each slot is built in two forms: the
// description that write_dht puts into the stream and the code table the block coder uses. Both
// come from the same counts and values, so the stream describes the codes really used.
int rst_jpeg_enc_huffman_build(RstJPEGEngine* e, int slot, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space) {
    if (!e || slot < 0 || slot > 3) {
        return RST_JPEG_E_INVALID;
    }
    int r = rst_jpeg_huffman_table_build(e, &e->huffman[slot], counts, values, symbol_space);
    if (r != RST_JPEG_OK) {
        // The build knows two failures: no memory, or a description that
        // cannot be a Huffman table.
        return r == RST_JPEG_E_NOMEM ? r : RST_JPEG_E_HUFFMAN;
    }
    // A reference to the engine's own pointer, so the allocation below is stored there. Building a
    // slot again reuses the existing block, and pointers to it stay valid.
    RstJPEGHuffmanEncodeSpec*& spec = slot < 2 ? e->dc_spec[slot] : e->ac_spec[slot - 2];
    if (!spec) {
        spec = static_cast<RstJPEGHuffmanEncodeSpec*>(
            rst_jpeg_calloc(e, 1, sizeof(RstJPEGHuffmanEncodeSpec)));
        if (!spec) {
            return RST_JPEG_E_NOMEM;
        }
    }
    if (rst_jpeg_huffman_spec_init(spec, counts, values, symbol_space) != 1) {
        return RST_JPEG_E_HUFFMAN;
    }
    return RST_JPEG_OK;
}

namespace {

int build_huffman(RstJPEGEngine* e) {
    struct Source {
        const uint8_t* counts;
        const uint8_t* values;
        int space;
    };
    // Ordered by slot number: both DC tables, then both AC tables, with symbol spaces of 16 and
    // 256.
    const Source sources[4] = {
        {rst_jpeg_dc_luminance_counts, rst_jpeg_dc_luminance_values, 16},
        {rst_jpeg_dc_chrominance_counts, rst_jpeg_dc_chrominance_values, 16},
        {rst_jpeg_ac_luminance_counts, rst_jpeg_ac_luminance_values, 256},
        {rst_jpeg_ac_chrominance_counts, rst_jpeg_ac_chrominance_values, 256},
    };
    for (int i = 0; i < 4; ++i) {
        int r = rst_jpeg_enc_huffman_build(e, i, sources[i].counts, sources[i].values,
                                           sources[i].space);
        if (r != RST_JPEG_OK) {
            return r;
        }
    }
    rst_jpeg_huffman_state_init(&e->huffman_state);
    for (int c = 0; c < 3; ++c) {
        e->dc_pred[c] = 0;
        // Component 0 uses the first pair of tables, the other two share the second.
        e->dc_selector[c] = e->ac_selector[c] = c == 0 ? 0 : 1;
    }
    return RST_JPEG_OK;
}

int write_dht(RstJPEGEngine* e) {
    // A grey image leaves out the chrominance tables, which are last in the order below.
    int tables = e->components == 3 ? 4 : 2;
    // DC 0, AC 0, DC 1, AC 1.
    const int order[4] = {0, 2, 1, 3};
    const int class_id[4] = {0x00, 0x10, 0x01, 0x11};
    unsigned length = 2;
    for (int i = 0; i < tables; ++i) {
        // Each table takes one class byte, 16 counts and its values, so a table with 12 values
        // adds 29 to the length. The initial 2 is the length field itself.
        length += 17 + e->huffman[order[i]].value_count;
    }
    int r;
    if ((r = marker(e, 0xC4)) != 1 || (r = put16(e, length)) != 1) {
        return r;
    }
    for (int i = 0; i < tables; ++i) {
        const RstJPEGHuffmanTable& t = e->huffman[order[i]];
        if ((r = put8(e, class_id[i])) != 1) {
            return r;
        }
        // Taken after the class byte, so the reported position is that of the 16 counts.
        int32_t pos = rst_jpeg_tell(e);
        int word = (i & 1) ? 6 : 3; // AC words 6..8, DC words 3..5
        // The first two tables belong to component 0. The later ones are shared, so their position
        // is reported for components 1 and 2 both: words 4 and 5 for DC, 7 and 8 for AC. A grey
        // image leaves those four words untouched.
        if (i < 2) {
            if (e->table_positions[word]) {
                *e->table_positions[word] = pos;
            }
        } else {
            for (int c = 1; c < 3; ++c) {
                if (e->table_positions[word + c]) {
                    *e->table_positions[word + c] = pos;
                }
            }
        }
        if (rst_jpeg_put_bytes(e, t.counts, 16) != 16 ||
            rst_jpeg_put_bytes(e, t.values, t.value_count) != t.value_count) {
            return RST_JPEG_E_IO;
        }
    }
    return RST_JPEG_OK;
}

int write_dqt(RstJPEGEngine* e) {
    int r;
    // Each table takes an identifier byte and 64 values: the length is 67 for one table, 132 for
    // two.
    if ((r = marker(e, 0xDB)) != 1 || (r = put16(e, 2 + 65 * e->qtable_count)) != 1) {
        return r;
    }
    const int* natural = rst_jpeg_natural_order();
    for (int t = 0; t < e->qtable_count; ++t) {
        // Unlike in write_dht, the position is that of the identifier byte in front of the values.
        int32_t pos = rst_jpeg_tell(e);
        for (int c = 0; c < e->components; ++c) {
            if (e->qtable_selector[c] == t && e->table_positions[c]) {
                *e->table_positions[c] = pos;
            }
        }
        uint8_t bytes[65];
        // The upper four bits hold the precision; 0 there announces 8-bit entries, matching the
        // single bytes written below.
        bytes[0] = static_cast<uint8_t>(t);
        for (int k = 0; k < 64; ++k) {
            bytes[1 + k] = static_cast<uint8_t>(e->qtables[t][natural[k]]);
        }
        if (rst_jpeg_put_bytes(e, bytes, 65) != 65) {
            return RST_JPEG_E_IO;
        }
    }
    return RST_JPEG_OK;
}

int write_frame_and_scan(RstJPEGEngine* e) {
    int r;
    // The restart interval is announced ahead of the scan, since encode_row puts a marker after
    // every interval. It counts MCUs and fits 16 bits: the widest image, 65535 pixels, has 8192
    // MCUs of 8.
    if ((r = marker(e, 0xDD)) != 1 || (r = put16(e, 4)) != 1 ||
        (r = put16(e, static_cast<unsigned>(e->restart_interval))) != 1) {
        return r;
    }
    int n = e->components;
    if ((r = marker(e, 0xC0)) != 1 || (r = put16(e, 8 + 3 * n)) != 1 || (r = put8(e, 8)) != 1) {
        return r;
    }
    // Remembers where the height stands, so that destroy can come back and replace it when fewer
    // lines arrived.
    int32_t height_pos = rst_jpeg_tell(e);
    if ((r = put16(e, e->height)) != 1 || (r = put16(e, e->width)) != 1 || (r = put8(e, n)) != 1) {
        return r;
    }
    for (int c = 0; c < n; ++c) {
        // Components are numbered from 0, and the scan header below must use the same numbers. The
        // sampling factors share a byte: 2 by 2 gives 0x22.
        if ((r = put8(e, c)) != 1 || (r = put8(e, e->h[c] * 16 + e->v[c])) != 1 ||
            (r = put8(e, e->qtable_selector[c])) != 1) {
            return r;
        }
    }
    if ((r = marker(e, 0xDA)) != 1 || (r = put16(e, 6 + 2 * n)) != 1 || (r = put8(e, n)) != 1) {
        return r;
    }
    for (int c = 0; c < n; ++c) {
        int tables = (e->dc_selector[c] << 4) | e->ac_selector[c];
        if ((r = put8(e, c)) != 1 || (r = put8(e, tables)) != 1) {
            return r;
        }
    }
    // Spectral range 0 to 63 with no successive approximation: a baseline scan carries whole
    // blocks.
    if ((r = put8(e, 0)) != 1 || (r = put8(e, 63)) != 1 || (r = put8(e, 0)) != 1) {
        return r;
    }
    e->frame_height_position = height_pos;
    return RST_JPEG_OK;
}

} // namespace

namespace {

// The sampling of kind k: divisors, blocks per MCU and the MCU grid, one
// restart interval per MCU row.
void set_sampling(RstJPEGEngine* e, int k) {
    std::memcpy(e->divisors, kKinds[k].divisors, 6);
    int hmax = 0, vmax = 0;
    // Looks at all three components even for grey, which is harmless because creation gives grey
    // kind 0, where each divisor is 1.
    for (int c = 0; c < 3; ++c) {
        hmax = e->divisors[c] > hmax ? e->divisors[c] : hmax;
        vmax = e->divisors[3 + c] > vmax ? e->divisors[3 + c] : vmax;
    }
    e->blocks_per_mcu = 0;
    for (int c = 0; c < e->components; ++c) {
        // A sampling factor is the largest divisor over the component's own. For 4:1:1 that gives
        // 4, 1, 1 across and 1, 1, 1 down, thus 6 blocks per MCU.
        e->h[c] = hmax / e->divisors[c];
        e->v[c] = vmax / e->divisors[3 + c];
        e->h8[c] = 8 * e->h[c];
        e->v8[c] = 8 * e->v[c];
        e->blocks[c] = e->h[c] * e->v[c];
        e->blocks_per_mcu += e->blocks[c];
    }
    int mcu_w = 8 * e->h[0];
    int mcu_h = 8 * e->v[0];
    // Rounds the width up to whole MCUs: 100 pixels with 16-pixel MCUs become 112, or 7 MCUs per
    // row. allocate_planes repeats this calculation, and the two have to agree or the MCU loop
    // would leave the buffer.
    int32_t padded = (e->width + mcu_w - 1) / mcu_w * mcu_w;
    e->mcus_per_row = padded / mcu_w;
    e->mcu_rows = (e->height + mcu_h - 1) / mcu_h;
    e->restart_interval = e->mcus_per_row;
    e->coefficient_blocks = 0;
    e->next_block = -1;
}

// The line buffers of one MCU row: interleaved samples, or for 4:1:1 one
// plane per component.
int allocate_planes(RstJPEGEngine* e, int k) {
    int mcu_w = 8 * e->h[0];
    int mcu_h = 8 * e->v[0];
    int32_t padded = (e->width + mcu_w - 1) / mcu_w * mcu_w;
    // 4:1:1 keeps three full-width planes with one byte per sample; the other colour kinds keep a
    // single plane with three bytes per pixel.
    int nplanes = e->components == 3 && k == 3 ? 3 : 1;
    int bytes_per_pixel = e->components == 3 && k != 3 ? 3 : 1;
    for (int c = 0; c < nplanes; ++c) {
        RstJPEGComponentPlane& p = e->planes[c];
        p.padded_width = padded;
        p.lines = mcu_h;
        p.stride = padded * bytes_per_pixel;
        p.buffer = static_cast<uint8_t*>(rst_jpeg_calloc(e, static_cast<size_t>(p.stride), mcu_h));
        p.line = p.buffer;
        if (!p.buffer) {
            return RST_JPEG_E_NOMEM;
        }
    }
    return RST_JPEG_OK;
}

// How lines are stored and MCUs gathered for kind k and the RGB conversion.
void choose_mcu_input(RstJPEGEngine* e, int k, int rgb_conversion) {
    // Decides where colour conversion happens. Grey has none, 4:1:1 converts while storing a line,
    // and the interleaved kinds store lines as they come and convert while gathering an MCU.
    if (e->components == 1) {
        e->line_function = store_gray;
        e->mcu_input = mcu_gray;
    } else if (k == 3) {
        e->line_function = rgb_conversion == RST_JPEG_RGB_MATRIX12 ? store_planes<2>
                           : rgb_conversion                        ? store_planes<1>
                                                                   : store_planes<0>;
        e->mcu_input = mcu_411;
        e->resample[1] = e->resample[2] = down_sample_4x1;
    } else {
        e->line_function = store_interleaved;
        // Set even when no conversion is asked for; the as_is functions below do not use it.
        e->mcu_kernel = rgb_conversion == RST_JPEG_RGB_MATRIX12
                            ? rst_jpeg_kernels().rgb12_to_ycbcr[k]
                            : rst_jpeg_kernels().rgb_to_ycbcr[k];
        static const RstJPEGMCUFunction convert[3] = {
            mcu_kernel<8>,
            mcu_kernel<16>,
            mcu_kernel<16>,
        };
        static const RstJPEGMCUFunction as_is[3] = {
            mcu_interleaved<rst_jpeg_sample_down444_mcu, 8>,
            mcu_interleaved<rst_jpeg_sample_down422_mcu, 16>,
            mcu_interleaved<rst_jpeg_sample_down420_mcu, 16>,
        };
        e->mcu_input = rgb_conversion ? convert[k] : as_is[k];
    }
}

// The coefficient blocks of one MCU and the entropy coder's buffer.
int allocate_blocks(RstJPEGEngine* e) {
    // One block more than the MCU has, for pair transforms with an odd count. A grey image thus
    // gets two.
    e->block_array = static_cast<int16_t*>(
        rst_jpeg_calloc(e, static_cast<size_t>(e->blocks_per_mcu + 1) * 64, sizeof(int16_t)));
    e->entropy_buffer = static_cast<uint8_t*>(rst_jpeg_calloc(e, kEntropyBufferSize, 1));
    return e->block_array && e->entropy_buffer ? RST_JPEG_OK : RST_JPEG_E_NOMEM;
}

// The quantisation and Huffman tables, and the table of each block of an
// MCU.
int build_tables(RstJPEGEngine* e, int32_t quality, const RstJPEGQuantBase* quant_base) {
    int r = build_quant_tables(e, quality, quant_base);
    if (r == RST_JPEG_OK) {
        r = build_huffman(e);
    }
    if (r != RST_JPEG_OK) {
        return r;
    }
    // Lists the table for each block in coding order: for 4:2:0, entries 0 to 3 get table 0 and
    // entries 4 and 5 table 1.
    int b = 0;
    for (int c = 0; c < e->components; ++c) {
        for (int i = 0; i < e->blocks[c]; ++i) {
            e->block_tables[b++] = e->fwd_qtables[e->qtable_selector[c]];
        }
    }
    // The remaining entries get a valid table too, because the pair transform also looks up the
    // entry of the spare block.
    while (b < 11) {
        e->block_tables[b++] = e->fwd_qtables[0];
    }
    return RST_JPEG_OK;
}

} // namespace

RstJPEGEngine* rst_jpeg_enc_create(const RstJPEGEngineIO* io,
                                   const RstJPEGEngineAllocator* allocator, RstJPEGMarkerHook hook,
                                   void* user, uint16_t width, uint16_t height, int32_t x_density,
                                   int32_t y_density, int components, int kind, int32_t quality,
                                   int rgb_conversion, int32_t* table_positions,
                                   int32_t* restart_interval_out, int* status_out,
                                   const RstJPEGQuantBase* quant_base) {
    // Every quality outside 0..100 is refused as it is: none may silently
    // become another quality.
    if (!io || !io->put_byte || !io->write || !io->tell || !io->seek || quality < 0 ||
        quality > 100 || (components != 1 && components != 3) || kind < 0 || kind > 3 ||
        width == 0) {
        fail_create(nullptr, RST_JPEG_E_INVALID, status_out);
        return nullptr;
    }
    RstJPEGEngine* e = rst_jpeg_context_alloc(allocator, user);
    if (!e) {
        fail_create(nullptr, RST_JPEG_E_NOMEM, status_out);
        return nullptr;
    }
    e->width = width;
    // A height of 0 means unknown: the largest value the header can hold is declared, and destroy
    // writes the real count over it.
    e->height = height ? height : 0xFFFF;
    e->x_density = x_density;
    e->y_density = y_density;
    e->components = static_cast<uint16_t>(components);
    e->precision = 8;
    e->io = *io;
    e->marker_hook = hook;
    e->rgb_conversion = rgb_conversion;
    e->scale_denominator = 1;
    e->failure = RST_JPEG_OK;
    // A single component has one 8 x 8 block per MCU whatever kind it is given.
    int k = components == 1 ? 0 : kind;
    // Everything below depends on the factors and counts set here, so this must stay first. From
    // here on each failure goes through fail_create, which frees what was built so far.
    set_sampling(e, k);
    int r = allocate_planes(e, k);
    if (r != RST_JPEG_OK) {
        fail_create(e, r, status_out);
        return nullptr;
    }
    choose_mcu_input(e, k, rgb_conversion);
    r = allocate_blocks(e);
    if (r != RST_JPEG_OK) {
        fail_create(e, r, status_out);
        return nullptr;
    }
    if (restart_interval_out) {
        *restart_interval_out = e->restart_interval;
    }
    r = build_tables(e, quality, quant_base);
    if (r != RST_JPEG_OK) {
        fail_create(e, r, status_out);
        return nullptr;
    }
    // Has to follow choose_mcu_input, since it inspects the MCU kernel chosen there.
    rst_jpeg_enc_use_kernels(e, rst_jpeg_kernels());
    e->restart_hook = restart_flush;
    // Keeps pointers into the caller's array of nine words: 0 to 2 quantisation, 3 to 5 DC, 6 to 8
    // AC, one per component. They are filled in when start writes the tables, so the array must
    // live until then.
    if (table_positions) {
        for (int i = 0; i < 9; ++i) {
            e->table_positions[i] = &table_positions[i];
        }
    }
    if (status_out) {
        *status_out = RST_JPEG_OK;
    }
    return e;
}

int rst_jpeg_enc_start(RstJPEGEngine* e) {
    if (!e) {
        return RST_JPEG_E_INVALID;
    }
    e->started = 1;
    int r = marker(e, 0xD8);
    if (r != RST_JPEG_OK) {
        return r;
    }
    if (e->marker_hook) {
        // The hook writes application segments between SOI and the tables, and its result steers
        // the loop: 0 or less aborts with that code, 1 ends the loop, 2 calls it again with the
        // same n, and anything larger moves on to the next n, up to 15.
        for (int32_t n = 0; n <= 15;) {
            int h = e->marker_hook(e->user, n);
            if (h <= 0) {
                return h;
            }
            if (h == 1) {
                break;
            }
            if (h != 2) {
                ++n;
            }
        }
    }
    if ((r = write_dht(e)) != 1 || (r = write_dqt(e)) != 1 || (r = write_frame_and_scan(e)) != 1) {
        return r;
    }
    // Set once every header is written; until then rst_jpeg_enc_put_line refuses lines and destroy
    // does not try to complete the stream.
    e->head_complete = 1;
    return RST_JPEG_OK;
}

int rst_jpeg_enc_put_line(RstJPEGEngine* e, const uint8_t* line) {
    if (!e || !line) {
        return RST_JPEG_E_INVALID;
    }
    if (!e->head_complete) {
        return RST_JPEG_E_NOT_STARTED;
    }
    if (e->failure != RST_JPEG_OK) {
        return e->failure;
    }
    if (e->lines_written >= e->height) {
        return RST_JPEG_E_TOO_MANY_LINES;
    }
    // Counted before the row is coded, because encode_row compares this count with the height to
    // decide about the restart marker.
    ++e->lines_written;
    e->line_function(e, line);
    ++e->mcu_line;
    int r = RST_JPEG_OK;
    if (e->lines_written < e->height) {
        if (e->mcu_line == mcu_height(e)) {
            reset_line_pointers(e);
            r = encode_row(e);
        }
    } else {
        r = finish_stream(e);
    }
    if (r != RST_JPEG_OK) {
        // Later calls return this code without storing anything, and destroy hands it to the
        // caller.
        e->failure = r;
    }
    return r;
}

int rst_jpeg_enc_destroy(RstJPEGEngine* e) {
    if (!e) {
        return RST_JPEG_OK;
    }
    int result = e->failure;
    // Just a healthy stream with fewer lines than declared needs completing. After a failure the
    // stream is left as it is and the stored code is returned.
    if (result == RST_JPEG_OK && e->head_complete && e->lines_written < e->height) {
        if (e->lines_written == 0) {
            // A frame without lines is no image; the caller must not keep it.
            result = RST_JPEG_E_DATA;
        } else {
            // Lowered before finish_stream, so that encode_row takes the row as the last one and
            // writes no restart marker before EOI.
            e->height = static_cast<uint16_t>(e->lines_written);
            // With mcu_line at 0 each stored line has been coded and flushed already, and there is
            // no line that complete_row could repeat, so EOI alone is missing.
            if (e->mcu_line != 0) {
                result = finish_stream(e);
            } else {
                result = marker(e, 0xD9);
            }
            if (result == RST_JPEG_OK) {
                // The end position is saved and restored so that the caller's stream is left
                // behind EOI and not in the middle of the header.
                int32_t end = rst_jpeg_tell(e);
                if (rst_jpeg_seek(e, e->frame_height_position) != 0 ||
                    put16(e, e->height) != RST_JPEG_OK || rst_jpeg_seek(e, end) != 0) {
                    result = RST_JPEG_E_IO;
                }
            }
        }
    }
    free_encoder_parts(e);
    rst_jpeg_context_free(e);
    return result;
}

// Switches an engine to another kernel set. The transforms and the block coder are simply
// replaced; the MCU kernel depends on kind and conversion, so its counterpart is found by
// comparing the current pointer with the known sets.
void rst_jpeg_enc_use_kernels(RstJPEGEngine* e, const RstJPEGKernels& kernels) {
    e->block_transform = kernels.fdct_int;
    e->block_pair_transform = kernels.fdct_int_pair;
    e->block_entropy = kernels.huffman8x8;
    // Grey and 4:1:1 engines get no MCU kernel from choose_mcu_input, so for them there is nothing
    // to exchange.
    if (e->mcu_kernel) {
        for (int k = 0; k < 3; ++k) {
            // The pointer may come from the active or the portable set, so both are tried. Its
            // index k is the sampling kind and stays the same, and a kernel found in neither set
            // is kept.
            if (e->mcu_kernel == rst_jpeg_kernels().rgb_to_ycbcr[k] ||
                e->mcu_kernel == rst_jpeg_portable_kernels().rgb_to_ycbcr[k]) {
                e->mcu_kernel = kernels.rgb_to_ycbcr[k];
            }
            if (e->mcu_kernel == rst_jpeg_kernels().rgb12_to_ycbcr[k] ||
                e->mcu_kernel == rst_jpeg_portable_kernels().rgb12_to_ycbcr[k]) {
                e->mcu_kernel = kernels.rgb12_to_ycbcr[k];
            }
        }
    }
}
