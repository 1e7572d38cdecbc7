// DIB writers: the info header and palette, then the pixel rows, last image
// row first, each padded to a multiple of four bytes.
#pragma once

#include <cstdint>

#include "imaging/color/write_bmp_header.h"
#include "imaging/core/counted_ptr.h"

class OutputStorage;
class RstRoot;
class RstWrite;
class RstWriteRaw;

class RstWriteDIB {
public:
    // Checks the input, puts a channel reversal in front of 24-bit input
    // (rows reach the file as blue, green, red) and hands on to
    // RstWriteDIBRaw. The writer node, or null after a report.
    static RstWrite* create(RstRoot* input, OutputStorage* storage,
                            const RstCountedPtr<RstWriteDIBHeader>& record);
};

class RstWriteDIBRaw {
public:
    // Writes the record's headers and palette at once and returns the writer
    // that lays down the rows, or null after a report.
    static RstWriteRaw* create(RstRoot* input, OutputStorage* storage,
                               const RstCountedPtr<RstWriteDIBHeader>& record);
};
