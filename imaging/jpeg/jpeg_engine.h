// The JPEG engine: a procedural baseline codec that knows nothing of nodes
// or storages. What it needs from outside comes in through an allocator, the
// byte-stream callbacks and a marker hook. Results are 1 for success and
// negative codes otherwise (see RstJPEGEngineStatus).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/jpeg/jpeg_primitives.h"

enum RstJPEGEngineStatus : int {
    RST_JPEG_OK = 1,
    // A line delivered from an image whose entropy data ended before it
    // (given once, for the first such line): the rest comes flat.
    RST_JPEG_W_EARLY_END = 3,
    RST_JPEG_E_NOMEM = -1,
    RST_JPEG_E_INVALID = -2,
    RST_JPEG_E_DATA = -3,
    RST_JPEG_E_HUFFMAN = -6, // a Huffman table whose codes do not fit their lengths or symbols
    RST_JPEG_E_IO = -11,
    RST_JPEG_E_NOT_JPEG = -12,
    RST_JPEG_E_MARKER = -14,
    RST_JPEG_E_NOT_STARTED = -9997,
    RST_JPEG_E_TOO_MANY_LINES = -9998,
    RST_JPEG_E_SCAN_END = -9999,
};

// Keeps the codes that leave the engine and turns its private ones into 0.
int rst_jpeg_status(int result);

struct RstJPEGEngineAllocator {
    void* (*alloc)(void* user, size_t size);
    void (*free)(void* user, void* block);
    void* user;
};

// Byte-stream callbacks, each called with the engine's user word first. The
// encoder uses put_byte, write, tell and seek; the decoder get_byte, read,
// tell and seek.
struct RstJPEGEngineIO {
    int (*put_byte)(void* user, int byte);                       // non-zero on success
    int32_t (*write)(void* user, const void* buffer, int32_t n); // bytes written
    int32_t (*tell)(void* user);
    int (*seek)(void* user, int32_t position); // absolute; 0 on success
    int (*get_byte)(void* user);               // 0..255, -1 at the end
    int32_t (*read)(void* user, void* buffer, int32_t n);
};

// Called after SOI by the encoder to write application segments.
typedef int (*RstJPEGMarkerHook)(void* user, int32_t n);

// Huffman table as the engine keeps it.
struct RstJPEGHuffmanTable {
    uint8_t* code_length; // per symbol
    uint16_t* code;       // per symbol
    uint8_t counts[16];
    uint8_t* values; // HUFFVAL
    int32_t value_count;
    int32_t valptr[17];
    int32_t mincode[17];
    int32_t maxcode[18];
    int32_t symbol_space; // 16 (DC) or 256 (AC)
    void* lookahead;      // decoder
};

struct RstJPEGComponentPlane {
    int32_t padded_width;
    int32_t lines;    // per MCU row
    int32_t stride;   // bytes per line
    uint8_t* buffer;  // start of the plane
    uint8_t* line;    // current line
    int32_t position; // encoder: first column of the current MCU
};

struct RstJPEGEngine;
typedef void (*RstJPEGLineFunction)(RstJPEGEngine* e, const uint8_t* line);
typedef void (*RstJPEGMCUFunction)(RstJPEGEngine* e, int mcu);
typedef void (*RstJPEGBlockTransform)(int16_t block[64], const RstJPEGFwdQuantTable* table);
typedef int (*RstJPEGBlockEntropy)(const int16_t block[64], uint8_t* dst, int32_t* pos,
                                   int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                                   const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state);
typedef int (*RstJPEGRestartHook)(RstJPEGEngine* e);
typedef void (*RstJPEGResample)(RstJPEGEngine* e, int component, int32_t a, int32_t b);

// One record for both directions; created zeroed through the allocator.
struct RstJPEGEngine {
    uint16_t first_line, last_line;
    int32_t output_color_kind;
    int32_t image_color_kind;
    int32_t output_bits;
    int32_t output_samples;
    int32_t image_samples;
    uint16_t width, height; // height 0xFFFF while not told
    uint16_t precision;
    int32_t x_density, y_density;
    uint8_t divisors[6]; // horizontal 0..2, vertical 0..2
    uint16_t components;
    int32_t* table_positions[9];
    uint16_t mcu_line; // lines taken in the current MCU row
    RstJPEGComponentPlane planes[3];
    RstJPEGLineFunction line_function;
    int32_t mcu_rows, mcus_per_row, mcu_count;
    int32_t coefficient_blocks, next_block;
    int32_t h[3], v[3], h8[3], v8[3], blocks[3];
    int32_t blocks_per_mcu;
    int16_t* block_array; // blocks_per_mcu + 1 blocks of 64
    RstJPEGMCUFunction mcu_input;
    void (*mcu_kernel)(const uint8_t* src, ptrdiff_t step, int16_t* dst); // colour conversion
    int32_t qtable_selector[3];
    int32_t qtable_count;
    int32_t* qtables[4]; // 65 words each, natural order
    int32_t restart_counter, restart_interval;
    int32_t component_ids[4];
    int16_t dc_pred[3];
    int32_t dc_selector[3], ac_selector[3];
    RstJPEGHuffmanTable huffman[4]; // DC 0, DC 1, AC 0, AC 1
    RstJPEGRestartHook restart_hook;
    RstJPEGResample resample[3];
    int32_t resample_a[3], resample_b[3];
    int32_t marker_kind;
    int32_t frame_height_position; // -1 until the head holds the frame
    int32_t scale_denominator;
    RstJPEGMarkerHook marker_hook;
    void* user;
    int32_t rgb_conversion;
    RstJPEGBlockTransform block_transform;
    RstJPEGBlockPairTransform block_pair_transform; // none: block_transform per block
    const RstJPEGFwdQuantTable* block_tables[11];   // per block of the MCU, and the spare
    RstJPEGBlockEntropy block_entropy;
    RstJPEGHuffmanEncodeSpec* dc_spec[2];
    RstJPEGHuffmanEncodeSpec* ac_spec[2];
    RstJPEGFwdQuantTable* fwd_qtables[2];
    RstJPEGHuffmanState huffman_state;
    uint8_t* entropy_buffer; // coded bytes waiting to be written
    int32_t entropy_fill;
    int32_t lines_written;
    int32_t failure; // first failure of line input; sticks until destroy
    RstJPEGEngineAllocator allocator;
    RstJPEGEngineIO io;
    int32_t started;
    int32_t head_complete;
    // Decoders and table holders: the decoding state (jpeg_decoder_impl.h).
    struct RstJPEGDecoder* decoder;
};

// Process-wide set-up and tear-down (the decoder's range-limit table).
int rst_jpeg_global_init();
void rst_jpeg_global_cleanup();
// The range-limit table (2048 entries) or null before the set-up.
const int32_t* rst_jpeg_range_limit();

// The standard luminance and chrominance tables, natural order.
const int32_t* rst_jpeg_std_luminance_qtable();
const int32_t* rst_jpeg_std_chrominance_qtable();

// The process-wide base pair that older callers set before creating an
// encoder; guarded by a lock. Writers pass their own pair to the encoder
// instead (RstJPEGQuantBase) and never depend on this state.
void rst_jpeg_set_base_quant_tables(const int32_t* luminance, const int32_t* chrominance);
void rst_jpeg_reset_base_quant_tables();
void rst_jpeg_copy_base_quant_tables(int32_t luminance[64], int32_t chrominance[64]);

// A base table pair for one encoder: null members mean the standard table.
struct RstJPEGQuantBase {
    const int32_t* luminance;
    const int32_t* chrominance;
};

// The quality scale applied to one base entry, limited to 1..255.
int32_t rst_jpeg_scale_quant(int32_t base, int32_t quality);

int32_t rst_jpeg_tell(RstJPEGEngine* e);
int rst_jpeg_seek(RstJPEGEngine* e, int32_t position);
int rst_jpeg_put_byte(RstJPEGEngine* e, int byte);
int rst_jpeg_put16(RstJPEGEngine* e, unsigned value);
int32_t rst_jpeg_put_bytes(RstJPEGEngine* e, const void* buffer, int32_t n);

RstJPEGEngine* rst_jpeg_context_alloc(const RstJPEGEngineAllocator* allocator, void* user);
RstJPEGEngine* rst_jpeg_table_holder_create(const RstJPEGEngineAllocator* allocator);
void* rst_jpeg_calloc(RstJPEGEngine* e, size_t count, size_t size);
void rst_jpeg_free(RstJPEGEngine* e, void* block);
void rst_jpeg_context_free(RstJPEGEngine* e);

int rst_jpeg_huffman_table_build(RstJPEGEngine* e, RstJPEGHuffmanTable* table,
                                 const uint8_t counts[16], const uint8_t* values, int symbol_space);
void rst_jpeg_huffman_table_free(RstJPEGEngine* e, RstJPEGHuffmanTable* table);

// For each zigzag index the natural (row-major) position.
const int* rst_jpeg_natural_order();

// The Annex K example Huffman tables: counts and values.
extern const uint8_t rst_jpeg_dc_luminance_counts[16];
extern const uint8_t rst_jpeg_dc_luminance_values[12];
extern const uint8_t rst_jpeg_dc_chrominance_counts[16];
extern const uint8_t rst_jpeg_dc_chrominance_values[12];
extern const uint8_t rst_jpeg_ac_luminance_counts[16];
extern const uint8_t rst_jpeg_ac_luminance_values[162];
extern const uint8_t rst_jpeg_ac_chrominance_counts[16];
extern const uint8_t rst_jpeg_ac_chrominance_values[162];

// ---- Encoder -----------------------------------------------------------

// RGB conversions of three-component lines: none (the lines are coded as
// they are), the JFIF equations, or the library's own 12-bit colour matrix,
// so that RGB lines code as the same lines converted by its colour transform.
constexpr int RST_JPEG_RGB_NONE = 0;
constexpr int RST_JPEG_RGB_JFIF = 1;
constexpr int RST_JPEG_RGB_MATRIX12 = 2;

// Sampling kinds: 0 4:4:4, 1 4:2:2, 2 4:2:0, 3 4:1:1.
// Creates an encoder; quant_base null means the process-wide base pair.
RstJPEGEngine* rst_jpeg_enc_create(const RstJPEGEngineIO* io,
                                   const RstJPEGEngineAllocator* allocator, RstJPEGMarkerHook hook,
                                   void* user, uint16_t width, uint16_t height, int32_t x_density,
                                   int32_t y_density, int components, int sampling_kind,
                                   int32_t quality, int rgb_conversion, int32_t* table_positions,
                                   int32_t* restart_interval_out, int* status_out,
                                   const RstJPEGQuantBase* quant_base = nullptr);
int rst_jpeg_enc_start(RstJPEGEngine* e);
int rst_jpeg_enc_put_line(RstJPEGEngine* e, const uint8_t* line);
int rst_jpeg_enc_destroy(RstJPEGEngine* e);
// Builds the encoder's Huffman table of a slot (DC 0, DC 1, AC 0, AC 1) with
// its code lookup: RST_JPEG_OK, RST_JPEG_E_NOMEM, or RST_JPEG_E_HUFFMAN for a
// description that cannot be a Huffman table.
int rst_jpeg_enc_huffman_build(RstJPEGEngine* e, int slot, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space);
