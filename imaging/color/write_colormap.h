// Collects a one-row raster, one pixel per entry, into a colormap: the way
// back after a palette's colours were converted as an ordinary raster.
#pragma once

#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"

class RstRoot;
class RstWriteMemory;

class RstWriteColormap {
public:
    // A writer that stores the input's single line as the packed values of
    // the colormap in `holder`. The holder keeps its colormap when the bits,
    // components and entries already match the input's bits, samples and
    // width; otherwise it receives a new one. Null after a report.
    static RstWriteMemory* create(RstRoot* input, RstCountedPtr<RstColormap>& holder);
};
