// The glue between the JBIG engine and the line-codec records: the engine
// block that a codec allocates (the engine record and what its byte
// callbacks reach), the callbacks themselves, and the T.85 and T.43 line
// encoders and decoders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/bilevel/jbig_engine.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"

class InputStorage;

// The engine record and what lies behind it. The engine's user word points
// at the block itself.
struct RstJBIGBlock {
    RstJBIGEngine engine;
    RuvalinStream* stream; // encoders: where the bytes go
    InputStorage* input;   // decoders: where the bytes come from
    // What a T.43 stream head says (decoders).
    uint8_t g3fax;       // 1 for the "G3FAX" signature
    uint16_t resolution; // dots per inch of the header segment
    uint8_t color_mode;  // the header segment's colour mode
    uint8_t mode_bytes[4];
    uint8_t* palette; // null, or 768 bytes: the three channels
};

// The highest line count a reader announces; a BIH with a larger height
// (0xFFFFFFFF: a NEWLEN segment will tell) is announced with this one.
constexpr uint32_t RST_JBIG_MAX_LINES = 2147483647u;

// A zero-filled block in *block: 1, or -1 when memory runs out.
int rst_jbig_context_create(RstJBIGBlock** block);
// Frees a block (which may be null) and the palette it holds.
void rst_jbig_free(RstJBIGBlock* block);

// Output callback: one byte onto the block's stream; engine error 4 when
// the stream refuses it.
void rst_jbig_put_byte(RstJBIGEngine* e, uint8_t byte, void* block);
// Input callback: the next byte of the block's input storage; at its end
// engine error 4 and 0.
uint8_t rst_jbig_get_byte(RstJBIGEngine* e, void* block);

// The engine's error as a line codec reports it: 1, or the failure code.
int rst_jbig_engine_status(const RstJBIGEngine* e);

// What every line encoder record begins with: the line-codec record, the
// engine block over the output stream, and the coding options it was made
// with.
struct RstJBIGLineEncoder {
    RstInstanceTamvir base;
    RstJBIGBlock* block;
    uint32_t stripe_lines;
    uint8_t mx;
    uint8_t flags;
};

// A zero-filled encoder record of `bytes` bytes (a struct that begins with
// an RstJBIGLineEncoder) with the operations `ops`, the options, and a block
// whose bytes go to `stream`. Null when memory runs out; the stream is put
// back where it stood then.
RstJBIGLineEncoder* rst_jbig_line_encoder_alloc(size_t bytes, RuvalinStream* stream,
                                                const RstInstanceTamvir& ops, uint32_t stripe_lines,
                                                uint8_t mx, uint8_t option_flags);

// Sets the record's engine up for one image (engine mode 0 for T.85, 3 for
// T.43) of `planes` bit planes: its size, the output through the block, and
// the record's stripe lines, MX and options (TPDON, TPBON and DPON of the
// flags). The engine's error tells whether it took them.
void rst_jbig_line_encoder_start(RstJBIGLineEncoder* c, int mode, uint32_t width, uint32_t height,
                                 uint32_t planes);

// T.85 line encoder over a stream. Begin takes an RstTamvirHeaderRecord.
RstInstanceTamvir* rst_jbig_t85_encoder_create(RuvalinStream* stream, uint32_t stripe_lines,
                                               uint8_t mx, uint8_t option_flags);

// Opens a decoding block on the storage (mode 0 or 3) and, in mode 0, reads
// the BIH. Returns 1 or a status code; *block is null on failure.
int rst_jbig_decoder_open(InputStorage* storage, int mode, RstJBIGBlock** block);

// How a line decoder's create fails, once it has freed its own record:
// frees the block (which may be null), puts the storage back at `position`,
// where the create found it, and returns the failed record of `status`.
RstInstanceTamvir* rst_jbig_line_decoder_failed(InputStorage* storage, int position,
                                                RstJBIGBlock* block, int status);

// T.85 line decoder from the storage's position: delivers `count` lines from
// `first` on. Begin fills an RstTamvirDescription.
RstInstanceTamvir* rst_jbig_line_decoder_create(InputStorage* storage, int32_t first,
                                                int32_t count);

// T.43 line encoder over a stream; begin takes an RstTamvirHeaderRecord whose
// parameter is the resolution.
RstInstanceTamvir* rst_jbig_t43_encoder_create(RuvalinStream* stream, uint32_t stripe_lines,
                                               uint8_t mx, uint8_t option_flags);

// Parses a T.43 stream head (start marker and segments up to the end
// segment) into the block. 1, or -12 not T.43, -3 a broken segment, -11 the
// input ended, -50 a palette of more than 256 entries, -1 no memory.
int rst_jbig_t43_read_segments(RstJBIGBlock* block);
// Opens a T.43 decoding block: the head, then the BIH.
RstJBIGBlock* rst_jbig_t43_decoder_open(InputStorage* storage, int* status);

// The most bytes a T.43 reader buffers for its bit planes; a stream whose
// planes need more is refused with -1 before anything is allocated.
constexpr uint64_t RST_JBIG_T43_BUFFER_BUDGET = uint64_t(256) << 20;

// T.43 line decoder from the storage's position (first must be 0; a count
// of 0xFFFFFFFF means all lines).
RstInstanceTamvir* rst_jbig_t43_line_decoder_create(InputStorage* storage, uint32_t first,
                                                    uint32_t count);
