// Internal state of the JPEG decoder, shared by its stages: input
// (jpeg_decode_input.cpp), marker segments (jpeg_decode_markers.cpp),
// entropy decoding (jpeg_huffman_decode.cpp), sample output
// (jpeg_decode_output.cpp), and creation and line delivery
// (jpeg_decoder.cpp), which runs them.
#pragma once

#include <cstdint>

#include "imaging/jpeg/jpeg_decoder.h"
#include "imaging/jpeg/jpeg_idct.h"

constexpr int RST_JPEG_INPUT_BUFFER = 8192;
constexpr int RST_JPEG_MAX_TABLES = 16;
// The bits of one fast look-up: at eleven, the codes and values of all but
// the rarest coefficients of the usual tables fit.
constexpr int RST_JPEG_FAST_BITS = 11;
// The bits of one look-up of the skipping table (below).
constexpr int RST_JPEG_SKIP_BITS = 12;

// A Huffman table prepared for decoding: the 8-bit look-ahead and the
// largest-code arrays of the bit-by-bit search.
struct RstJPEGDecodeHuffman {
    uint8_t defined;
    uint8_t counts[16];
    uint8_t values[256];
    uint8_t la_length[256]; // 0: the prefix begins a longer code, or no code
    uint8_t la_symbol[256];
    int32_t maxcode[18]; // -1 where no code of that length exists
    int32_t valoffset[17];
    // The whole coefficient from the next RST_JPEG_FAST_BITS bits, where a
    // code and the value bits it announces fit them: value * 256 + run * 16 +
    // the bits taken; the end-of-block code as its length alone (below 16);
    // 0 where they do not fit (and for run codes). A DC table's symbols are
    // sizes, so its entries give the difference the same way (a difference
    // of 0 as its code's length alone).
    int32_t fast[1 << RST_JPEG_FAST_BITS];
};

// An AC table's look-up for blocks whose AC coefficients are decoded only
// to be passed over: for the next RST_JPEG_SKIP_BITS bits, the coefficient
// codes (and their value bits) that wholly fit them, taken together, up to
// an end of block. Entry: the bits taken (bits 0 to 3); 16 where the last
// code is the end of block; in bits 5 to 11 the zig-zag positions they pass
// (each coefficient's run and itself) plus 1 for that end of block, so that
// the codes may be taken at once where that count added to the position
// stays within 64 (one by one, none would have run past the block); from
// bit 12, bit i set where a code other than the first starts i bits in.
// 0 where no code fits the bits, and for codes the fast look-up leaves out.
typedef uint32_t RstJPEGSkipTable[1 << RST_JPEG_SKIP_BITS];

struct RstJPEGDecodeTables {
    uint8_t q_defined[RST_JPEG_MAX_TABLES];
    int32_t q[RST_JPEG_MAX_TABLES][64]; // natural order
    RstJPEGDecodeHuffman dc[RST_JPEG_MAX_TABLES];
    RstJPEGDecodeHuffman ac[RST_JPEG_MAX_TABLES];
};

struct RstJPEGDecComponent {
    int32_t id;
    int32_t h, v, tq;
    int32_t hdiv, vdiv; // Hmax / H, Vmax / V
    int32_t in_scan;
    int32_t dc_table, ac_table;
    int32_t dc_pred;
    // Block grid of the component (progressive buffer and non-interleaved scans).
    int32_t width_blocks, height_blocks; // blocks holding image samples
    int32_t blocks_per_row, block_rows;  // the whole MCU grid
    int16_t* coefficients; // progressive: blocks_per_row x block_rows x 64, natural order
    // Progressive: for each block, bit k set where zig-zag position k holds a
    // value (the refinement scans' map of what to correct and to pass, and
    // the output's test for a flat block).
    uint64_t* nonzero;
    // Output.
    RstJPEGIdct idct;
    int32_t flat_kind;  // its all-zero-AC result: 0 integer, 1 AAN, 2 reduced, 3 1 x 1
    int32_t block_size; // samples per side of its IDCT output
    int32_t dequant[64];
    // The dequantising inverse DCT where the component has one (null: the
    // coefficients are dequantised first and go through `idct`).
    RstJPEGQuantIdct quant_idct;
    RstJPEGIdctQuant quant;
    int32_t dequant_in_32; // no dequantised coefficient can leave 32 bits
    // Progressive: its dequantisation is the table in force at the start of
    // its first scan (later DQT segments leave it).
    int32_t dequant_latched;
    // Only the DC value of its blocks is used (1 x 1 outputs, or a component
    // that is not delivered); its AC table's skipping look-up then.
    int32_t dc_only;
    RstJPEGSkipTable* ac_skip;
    uint8_t* plane;       // this component's samples of one MCU row
    int32_t plane_stride; // bytes per plane line
    int32_t plane_width;  // samples of the MCU row
    int32_t plane_lines;  // lines of the MCU row
    uint8_t* full;        // resampled to component 0's size (when needed)
    int32_t resample;     // 0 none, 1 fused replication, 2 general resampling
};

struct RstJPEGDecoder {
    // Creation arguments.
    RstJPEGEngine* predefined;
    int32_t requested_kind;
    int32_t accepted_kinds;
    int32_t luminance_only;
    int32_t data_length;
    int32_t scale;
    int32_t lines_wanted;

    // Input.
    uint8_t* buffer;
    int32_t fill, pos;
    int64_t unread; // JPEG data not yet taken into the buffer
    int64_t start_position;

    // Segments.
    int32_t frame_marker; // 0xC0 or 0xC2, 0 before a frame
    uint8_t frame_copy[20];
    int32_t width, height, components;
    int32_t hmax, vmax;
    RstJPEGDecComponent comp[4];
    RstJPEGDecodeTables tables;
    int32_t restart_interval, restart_count;
    int32_t marker_kind;
    // What tells RGB from YCbCr in a three-component frame, as libjpeg
    // decides it: a JFIF APP0 segment, an Adobe APP14 segment's transform.
    int32_t saw_jfif;
    int32_t saw_adobe, adobe_transform;
    int32_t last_marker;
    int32_t pending_marker; // met by the entropy decoder, 0 when none
    int32_t image_kind, output_kind;
    int32_t output_samples;
    int32_t started;
    int32_t prepared;

    // Current scan.
    int32_t scan_count;
    int32_t scan_comp[4];
    int32_t ss, se, ah, al;

    // Entropy state.
    uint64_t bits;
    int32_t nbits;
    int64_t padding;        // zero bits supplied after the data ended, since the last restart
    int32_t data_available; // 1, or -9999 once a marker ended the data
    int32_t eobrun;

    // Geometry.
    int32_t mcu_width, mcu_height; // in image samples
    int32_t mcus_per_row, mcu_rows;
    int32_t out_width, out_height; // delivered
    int32_t out_mcu_lines;         // delivered lines per MCU row
    int32_t target_width;          // samples of an MCU row at the largest sampling
    int32_t mcu_row;               // next MCU row to decode
    int32_t row_lines;             // delivered lines of the current MCU row
    int32_t row_line;              // next line of it
    int32_t lines_delivered;
    int32_t band_left;
    int32_t fast_path;
    int32_t progressive_done;
    int32_t row_status;
    // The entropy data ended at a marker that no restart follows: every row
    // from there on comes from no data. Warned about once.
    int32_t data_ended_early;
    int32_t early_end_warned;
    int32_t failure; // sticks once decoding failed
    // RGB lines of 4:2:0: the colour layer's offsets of one chroma line, and
    // that line (null when the offsets belong to no line of the current MCU
    // row), so that the two lines that share a chroma line work it out once.
    uint8_t* rgb_offsets;
    const uint8_t* rgb_offsets_of;
    // The luminance-only flag over an RGB frame: every component is decoded
    // and each line's luminance delivered, through one RGB line.
    int32_t luma_of_rgb;
    uint8_t* rgb_line;
};

inline RstJPEGDecoder* rst_jpeg_dec(const RstJPEGEngine* e) {
    return e ? e->decoder : nullptr;
}

// Input (jpeg_decode_input.cpp).
int rst_jpeg_dec_byte(RstJPEGEngine* e); // 0..255, -1 at the end of the data
int rst_jpeg_dec_read16(RstJPEGEngine* e);
int rst_jpeg_dec_skip(RstJPEGEngine* e, int32_t n);
// The storage position of the next byte the decoder takes.
int64_t rst_jpeg_dec_position(const RstJPEGDecoder* d);
// The marker that must come next (after a segment): -3 when other bytes
// come first, -11 at the end of the data. The next marker after any bytes.
// Both give a marker the entropy decoder met first.
int rst_jpeg_dec_marker_strict(RstJPEGEngine* e);
int rst_jpeg_dec_marker_scan(RstJPEGEngine* e);
// The next marker between segments: the strict reader's, or, when other
// bytes come first, the scanning reader's past them.
int rst_jpeg_dec_marker_next(RstJPEGEngine* e);
// Every marker with a segment after it: all but SOI, EOI, RSTn and TEM.
inline bool rst_jpeg_dec_has_length(int marker) {
    return marker >= 0xC0 && marker <= 0xFE && (marker < 0xD0 || marker > 0xD9);
}
// Passes over the segment whose marker was just read by its length field, so
// that no byte inside it is taken for a marker; its first bytes (at most
// head_size) into head when asked, their count in *head_got. 1, -3 for a
// length below 2, -11 when the data ends inside it.
int rst_jpeg_dec_pass_segment(RstJPEGEngine* e, uint8_t* head = nullptr, int32_t head_size = 0,
                              int32_t* head_got = nullptr);

// Marker segments (jpeg_decode_markers.cpp).
// SOI and every segment up to the first scan's header, which sets the image
// and output colour kinds; 1, or the failure met.
int rst_jpeg_dec_read_headers(RstJPEGEngine* e);
int rst_jpeg_dec_read_dht(RstJPEGEngine* e);
int rst_jpeg_dec_read_dqt(RstJPEGEngine* e);
int rst_jpeg_dec_read_dri(RstJPEGEngine* e);
// The table and restart segments, which may stand before any scan: DHT, DQT
// or DRI read by its reader (its result), any other marker 0 and nothing read.
int rst_jpeg_dec_read_table_segment(RstJPEGEngine* e, int marker);
int rst_jpeg_dec_read_dnl(RstJPEGEngine* e);
// A progressive frame's component at the start of its first scan: its
// dequantisation from the table now in force. 1, or -3 for no table.
int rst_jpeg_dec_latch_dequant(RstJPEGDecoder* d, RstJPEGDecComponent* c);
int rst_jpeg_dec_build_huffman(RstJPEGDecodeHuffman* t, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space);
// The skipping look-up of a prepared AC table.
void rst_jpeg_dec_build_skip(const RstJPEGDecodeHuffman* t, RstJPEGSkipTable* skip);

// Entropy decoding (jpeg_huffman_decode.cpp).
int rst_jpeg_dec_read_sos(RstJPEGEngine* e);
void rst_jpeg_dec_restart_hook(RstJPEGEngine* e);
int rst_jpeg_dec_restart_marker(RstJPEGEngine* e);
// Restart processing before an MCU (a block, in a scan of one component):
// after every interval but the first, the restart hook and the marker that
// must follow. 1, or the marker reader's failure.
inline int rst_jpeg_dec_count_restart(RstJPEGEngine* e, bool first) {
    RstJPEGDecoder* d = e->decoder;
    if (!d->restart_interval) {
        return RST_JPEG_OK;
    }
    if (!first && d->restart_count == d->restart_interval) {
        rst_jpeg_dec_restart_hook(e);
        int r = rst_jpeg_dec_restart_marker(e);
        if (r != RST_JPEG_OK) {
            return r;
        }
        d->restart_count = 0;
    }
    ++d->restart_count;
    return RST_JPEG_OK;
}
// Sequential block: 64 quantised coefficients (natural order) into coef, the
// DC value (which may exceed 16 bits in corrupt data) also into dc; ac_seen
// tells whether any AC coefficient was coded. 1, -9999 when a marker ended
// the data before the block, -3 for bad or missing data.
int rst_jpeg_dec_block(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef, int32_t* dc,
                       int* ac_seen);
// The same block of a component whose AC coefficients are not used (with
// its skipping look-up): they are decoded and dropped.
int rst_jpeg_dec_block_dc(RstJPEGEngine* e, RstJPEGDecComponent* c, int32_t* dc);
// Runs every scan of a progressive frame into the coefficient buffers.
int rst_jpeg_dec_progressive_scans(RstJPEGEngine* e);
// Drops the bits of the current byte: the data of a new band starts at a
// byte boundary.
void rst_jpeg_dec_align(RstJPEGDecoder* d);

// Output (jpeg_decode_output.cpp).
int rst_jpeg_dec_prepare_output(RstJPEGEngine* e);
int rst_jpeg_dec_decode_row(RstJPEGEngine* e);
void rst_jpeg_dec_output_line(RstJPEGEngine* e, uint8_t* line);
// A colour line in RGB: the colour layer's conversion of the line above,
// taken from the planes without interleaving them first.
void rst_jpeg_dec_output_rgb_line(RstJPEGEngine* e, uint8_t* line);
void rst_jpeg_dec_free_output(RstJPEGEngine* e);
