// Copies coded bytes into an output storage as the input delivers them (the
// body of a TIFF strip, a PDF image stream).
#pragma once

#include "imaging/core/write_data.h"

class RstWriteCode : public RstWriteData {
public:
    static RstWriteCode* create(RstRoot* input, OutputStorage* storage, bool bit_reverse);

    bool initiate() override;
    int write() override;

protected:
    RstWriteCode(RstRoot* input, OutputStorage* storage, bool bit_reverse)
        : RstWriteData(input, storage, bit_reverse, 8192) {}
};
