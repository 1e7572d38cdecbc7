// The JBIG engine: a procedural coder of one-layer JBIG bilevel image data
// with one to 35 bit planes. The caller owns one flat record per image; the
// engine never allocates, reads and writes bytes through one callback and
// works on packed lines (first pixel in the most significant bit, 1 = black).
//
// Every function takes the record first and returns the error in effect
// (0 = none); errors are sticky and the first one wins. The getters return 0
// while an error is set, except rst_jbig_error.
#pragma once

#include <cstdint>

// Interface versions that callers pass to the init functions.
constexpr int RST_JBIG_VERSION_A = 1;
constexpr int RST_JBIG_VERSION_B = 4;

// Order byte bits.
constexpr uint8_t RST_JBIG_HITOLO = 0x08;
constexpr uint8_t RST_JBIG_SEQ = 0x04;
constexpr uint8_t RST_JBIG_ILEAVE = 0x02;
constexpr uint8_t RST_JBIG_SMID = 0x01;

// Options byte bits.
constexpr uint8_t RST_JBIG_LRLTWO = 0x40;
constexpr uint8_t RST_JBIG_VLENGTH = 0x20;
constexpr uint8_t RST_JBIG_TPDON = 0x10;
constexpr uint8_t RST_JBIG_TPBON = 0x08;
constexpr uint8_t RST_JBIG_DPON = 0x04;
constexpr uint8_t RST_JBIG_DPPRIV = 0x02;
constexpr uint8_t RST_JBIG_DPLAST = 0x01;

// States.
enum : uint32_t {
    RST_JBIG_ENC_INIT = 0x8001,
    RST_JBIG_ENC_HEADER = 0x8002,
    RST_JBIG_ENC_AFTER_SDNORM = 0x8004,
    RST_JBIG_ENC_START = 0x8008,
    RST_JBIG_ENC_STRIPE = 0x8010,
    RST_JBIG_ENC_ENDED = 0x8020,
    RST_JBIG_DEC_INIT = 0x4001,
    RST_JBIG_DEC_HEADER = 0x4002,
    RST_JBIG_DEC_AFTER_SDNORM = 0x4004,
    RST_JBIG_DEC_START = 0x4008,
    RST_JBIG_DEC_STRIPE = 0x4010,
    RST_JBIG_DEC_ENDED = 0x4020,
};

// Engine errors.
enum : uint32_t {
    RST_JBIG_E_INTERFACE = 1,
    RST_JBIG_E_STATE = 3,
    RST_JBIG_E_IO = 4,
    RST_JBIG_E_ABORT = 5,
    RST_JBIG_E_NO_SDNORM = 7,
    RST_JBIG_E_ATMOVES = 8,
    RST_JBIG_E_NEWLEN = 9,
    RST_JBIG_E_DL = 10,
    RST_JBIG_E_D = 11,
    RST_JBIG_E_P = 12,
    RST_JBIG_E_XD = 13,
    RST_JBIG_E_YD = 14,
    RST_JBIG_E_L0 = 15,
    RST_JBIG_E_MX = 16,
    RST_JBIG_E_MY = 17,
    RST_JBIG_E_TX = 18,
    RST_JBIG_E_TY = 19,
    // NEWLEN giving a height above the announced one, below the lines
    // already decoded, or 0.
    RST_JBIG_E_NEWLEN_VALUE = 20,
};

constexpr uint32_t RST_JBIG_MAX_WIDTH = 32768;
// Past the end of a stripe's data the decoder reads zero bytes (T.82 lets an
// encoder drop its trailing 0x00 bytes, and white or unchanging areas code
// as such bytes). Lines that come from those zeros and repeat the line above
// are such areas; lines that come from them and change are the decoder
// inventing an image. An image may invent this many pixels, more than any
// page's last lines before its data ended need; past them its data has
// ended, and so has the image (error 4, as when the input ends).
constexpr uint64_t RST_JBIG_ZERO_PIXEL_BUDGET = uint64_t(1) << 26;
constexpr uint32_t RST_JBIG_MAX_PLANES = 35;
constexpr int RST_JBIG_MAX_ATMOVES = 64;
constexpr int RST_JBIG_PLANE_RECORDS = 36;
// Zero bytes left of every line, so context windows may read before pixel 0.
constexpr int RST_JBIG_LINE_MARGIN = 20;
constexpr int RST_JBIG_LINE_BYTES = RST_JBIG_MAX_WIDTH / 8;
constexpr int RST_JBIG_LINE_RECORD = RST_JBIG_LINE_MARGIN + RST_JBIG_LINE_BYTES;
// Two reference lines per plane record and the line being coded.
constexpr int RST_JBIG_LINE_RECORDS = 2 * RST_JBIG_PLANE_RECORDS + 1;

struct RstJBIGEngine;

// Encoder output: writes one byte; on failure calls rst_jbig_set_error(e, 4).
using RstJBIGPutByte = void (*)(RstJBIGEngine* e, uint8_t byte, void* user);
// Decoder input: returns the next byte; at the end or on failure calls
// rst_jbig_set_error(e, 4) and returns 0.
using RstJBIGGetByte = uint8_t (*)(RstJBIGEngine* e, void* user);

struct RstJBIGAtMove {
    uint32_t yat; // line within the stripe where the move takes effect
    int8_t tx;
    uint8_t ty;
};

struct RstJBIGPlane {
    uint8_t reset_pending; // the next stripe starts afresh
    uint8_t prev_ltp;      // typical-prediction state of the line above; 0x80 is 1
    uint8_t atmove_count;
    int8_t tx;
    uint8_t ty;
    RstJBIGAtMove atmoves[RST_JBIG_MAX_ATMOVES];
    // Line record indices of the line above and the line two above.
    uint16_t above;
    uint16_t above2;
    // Arithmetic coder registers.
    uint32_t a;
    uint32_t c;
    uint32_t ct;
    uint32_t zeros; // 0x00 bytes held back by the encoder's output filter
    uint32_t sc;
    int32_t buffer;         // -1: no byte yet
    uint8_t contexts[1024]; // MPS in bit 7, probability state in bits 0-6
};

struct RstJBIGEngine {
    uint32_t error;
    int32_t mode;
    uint8_t template_kind;
    uint8_t pending_atmove_count;
    RstJBIGAtMove pending_atmoves[RST_JBIG_MAX_ATMOVES];
    uint8_t dl, d, p;
    uint32_t xd, yd, l0;
    uint8_t mx, my;
    uint8_t order;
    uint8_t options;
    uint8_t lines[RST_JBIG_LINE_RECORDS][RST_JBIG_LINE_RECORD];
    uint8_t spare[RST_JBIG_LINE_MARGIN]; // zero bytes behind the last line record
    uint16_t current_record;
    uint32_t plane;
    uint32_t stripe;
    uint32_t y;
    RstJBIGPlane planes[RST_JBIG_PLANE_RECORDS];
    uint32_t state;
    uint64_t zero_pixels; // changing pixels decoded from no data, against the budget
    uint8_t pushback[8];
    uint32_t pushback_count;
    RstJBIGPutByte put_byte;
    RstJBIGGetByte get_byte;
    void* user;
};

// Set-up: the interface check (versions 1 and 4, size sizeof(RstJBIGEngine)),
// then the defaults of the mode (0 to 2 one plane, 3 several planes).
uint32_t rst_jbig_enc_init(RstJBIGEngine* e, int mode, int version_a, int version_b, uint32_t size);
uint32_t rst_jbig_dec_init(RstJBIGEngine* e, int mode, int version_a, int version_b, uint32_t size);
uint32_t rst_jbig_enc_set_output(RstJBIGEngine* e, RstJBIGPutByte callback, void* user);
uint32_t rst_jbig_dec_set_input(RstJBIGEngine* e, RstJBIGGetByte callback, void* user);
uint32_t rst_jbig_set_error(RstJBIGEngine* e, uint32_t code);

// Header setters, only before the header is written or read.
uint32_t rst_jbig_set_size(RstJBIGEngine* e, uint32_t xd, uint32_t yd);
uint32_t rst_jbig_set_stripe_lines(RstJBIGEngine* e, uint32_t l0);
uint32_t rst_jbig_set_planes(RstJBIGEngine* e, uint32_t p);
uint32_t rst_jbig_set_mx(RstJBIGEngine* e, uint32_t mx);
uint32_t rst_jbig_set_order(RstJBIGEngine* e, uint32_t order);
uint32_t rst_jbig_set_options(RstJBIGEngine* e, uint32_t options);

uint32_t rst_jbig_width(const RstJBIGEngine* e);
uint32_t rst_jbig_height(const RstJBIGEngine* e);
uint32_t rst_jbig_stripe_lines(const RstJBIGEngine* e);
uint32_t rst_jbig_planes(const RstJBIGEngine* e);
uint32_t rst_jbig_order(const RstJBIGEngine* e);
// The plane the next line belongs to (P when all are done).
uint32_t rst_jbig_current_plane(const RstJBIGEngine* e);
// y mod L0 while lines remain, else L0.
uint32_t rst_jbig_stripe_line(const RstJBIGEngine* e);
// The next line of the current plane, YD when all are done.
uint32_t rst_jbig_current_line(const RstJBIGEngine* e);
uint32_t rst_jbig_error(const RstJBIGEngine* e);

// The library status code of an engine error (0 for none).
int rst_jbig_status(uint32_t error);

// Encoder.
uint32_t rst_jbig_enc_write_header(RstJBIGEngine* e);
uint32_t rst_jbig_enc_begin(RstJBIGEngine* e);
uint32_t rst_jbig_enc_put_line(RstJBIGEngine* e, const uint8_t* line);
uint32_t rst_jbig_enc_end(RstJBIGEngine* e);

// Decoder.
uint32_t rst_jbig_dec_read_header(RstJBIGEngine* e);
uint32_t rst_jbig_dec_begin(RstJBIGEngine* e);
uint32_t rst_jbig_dec_get_line(RstJBIGEngine* e, uint8_t* buffer);
uint32_t rst_jbig_dec_end(RstJBIGEngine* e);

// Shared with the encoder and the decoder.
constexpr int RST_JBIG_BIH_SIZE = 20;
// The header fields' first failure (0 when valid).
uint32_t rst_jbig_validate(const RstJBIGEngine* e);
void rst_jbig_make_bih(const RstJBIGEngine* e, uint8_t bih[RST_JBIG_BIH_SIZE]);
// True when every line of every plane has been coded.
bool rst_jbig_done(const RstJBIGEngine* e);
// At a stripe's start: a plane whose stripe starts afresh gets back its
// initial typical-prediction state, AT offset and contexts.
void rst_jbig_restart_plane(RstJBIGPlane& pl);
// Takes the plane's reference lines for the next line (clearing them at a
// stripe that starts afresh) and hands out the record for the line.
uint8_t* rst_jbig_setup_line(RstJBIGEngine* e);
// Rotates the line records and moves to the next line, stripe or plane.
void rst_jbig_finish_line(RstJBIGEngine* e);

// The probability estimation table: Qe, next state after MPS and after LPS,
// and whether the LPS path switches the MPS.
struct RstJBIGProbState {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t swtch;
};
extern const RstJBIGProbState rst_jbig_prob_table[113];
