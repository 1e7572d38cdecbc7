// The multi-dimensional table engine: converts pixels of three or four 8- or
// 16-bit channels into pixels of three or four channels through a regular
// grid by tetrahedral interpolation, in integers throughout.
//
// It is a line-codec object: it starts with the line-codec record (status,
// begin, line, end) and is created over a source object of the same shape
// that delivers the input lines. Each line call pulls one source line and
// writes one converted line.
#pragma once

#include <cstdint>

#include "imaging/core/tamvir.h"

// Read at creation only.
struct mdlut_params {
    uint32_t leading; // not read by the engine
    uint8_t sample_bits;
    uint8_t inputs;
    uint8_t outputs;
    uint8_t grid_points;
    const void* table; // grid in engine order: axis 0 slowest, the last axis fastest
};

// The engine; never null: a failure gives a failed object carrying the code
// (-1 memory, -2 arguments, -13 source description, -50 sample width or
// grid size not served, or the source's own status). The source is owned
// from the call on and is ended with the engine, or at once on failure.
RstInstanceTamvir* mdlut_create(RstInstanceTamvir* source, const mdlut_params* params,
                                uint16_t color_code);

int mdlut_begin(RstInstanceTamvir* engine, void* description);
int mdlut_end(RstInstanceTamvir* engine);

// n >= 1 when points - 1 == 2^n; 0 otherwise (so 2 points give 0).
int mdlut_grid_log2(unsigned points);
uint32_t mdlut_ipow(uint32_t base, uint32_t exponent);
