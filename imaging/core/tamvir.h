// The line-codec record of the procedural codecs and the records their
// operations exchange.
//
// Every procedural codec object (JPEG, JBIG T.85 and T.43, GIF, LZW, the
// multi-dimensional table engine) begins with an RstInstanceTamvir. Calling
// protocol:
//  1. A factory never returns null: on failure it returns a failed instance
//     (rst_tamvir_instance_failed) whose status is the failure's code.
//  2. begin is called once before the first line: a decoder fills the
//     caller's RstTamvirDescription, an encoder receives an
//     RstTamvirHeaderRecord. 1 means accepted.
//  3. line is called once per line with (bits per pixel x width + 7) / 8
//     bytes. 1 line done; above 1 a warning with the line done; 0 no more
//     lines; below 0 a status code.
//  4. end is called exactly once, also for a failed instance; it releases
//     the instance and everything it owns and returns 1 when all went well.
#pragma once

#include <cstdint>

class RstColorType;
class RstHeader;

struct RstInstanceTamvir {
    int32_t status; // 1 usable, a status code of 0 or below after a failure
    int (*begin)(RstInstanceTamvir* instance, void* record);
    int (*line)(RstInstanceTamvir* instance, void* line);
    int (*end)(RstInstanceTamvir* instance);
};

// The image description a decoder fills and an encoder receives.
struct RstTamvirDescription {
    int32_t width;
    int32_t height;
    uint32_t format;   // low 16 bits the colour code, high 16 bits the bits per pixel
    uint32_t flags;    // RST_TAMVIR_FLAGS in every description made from a header
    uint8_t* colormap; // null, or 768 bytes: 256 red, 256 green, 256 blue
};

constexpr uint32_t RST_TAMVIR_FLAGS = 0x00010200;
constexpr int RST_TAMVIR_PALETTE_BYTES = 768;
constexpr int RST_TAMVIR_NO_COLOR = 0xFFFF;
// The longest line a codec's description may ask a reader to hold. Readers
// size their line buffers from the description before any data is decoded,
// so a description from outside must not be able to ask for gigabytes.
constexpr int64_t RST_TAMVIR_MAX_LINE_BYTES = int64_t(64) << 20;

// What an encoder's begin receives from the push writers.
struct RstTamvirHeaderRecord {
    RstTamvirDescription description;
    int32_t parameter;   // chosen by the writer (a resolution, or 0)
    int32_t compression; // rst_tamvir_compression_flag of the header
    int32_t reserved[3];
};

// A zeroed instance from the heap whose begin and line return `code` and
// whose end frees it. Null only when memory runs out.
RstInstanceTamvir* rst_tamvir_instance_failed(int code);

// 16-bit colour code of a colour type; RST_TAMVIR_NO_COLOR for a type
// without one.
int rst_tamvir_color_code(const RstColorType* type);
// The colour type of a code; rst_color_type_none() for a code not known.
const RstColorType* rst_tamvir_color_type(int code);

// Compression flag of a header's encoding form; -1 for forms without one.
int rst_tamvir_compression_flag(const RstHeader& header);
