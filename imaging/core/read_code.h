// Readers whose lines are the bytes of a coded image, in chunks that a
// decoder further down the pipeline consumes.
#pragma once

#include "imaging/core/read_data.h"

// Marks readers whose lines are coded data (this one and the tiled TIFF code
// reader): raw writers refuse them by this type.
class RstCodedDataReader {
public:
    virtual ~RstCodedDataReader() = default;
};

class RstReadCode : public RstReadData, public RstCodedDataReader {
public:
    // `size` bytes from the storage's position; chunks of 8192 bytes.
    static RstRoot* create(InputStorage* storage, const RstHeader& header, int size,
                           bool bit_reverse);
    // From the storage's position to its end, in chunks of `chunk` bytes.
    static RstRoot* create(InputStorage* storage, int chunk, const RstHeader& header,
                           bool bit_reverse);
    static RstRoot* create(InputStorage* storage, const RstHeader& header, bool bit_reverse);

    int read(uint8_t* line) override;
    // Coded data cannot skip lines: 0 lines returns 0, more reports -5.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return chunk_; }

protected:
    RstReadCode(InputStorage* storage, const RstHeader& header, int size, int chunk,
                bool bit_reverse)
        : RstReadData(storage, header, size, 0, bit_reverse), chunk_(chunk) {}

    int chunk_;
};

RstRoot* rst_create_object_reader_code(InputStorage* storage, const RstHeader& header,
                                       bool bit_reverse);
RstRoot* rst_create_object_reader_code2(InputStorage* storage, const RstHeader& header, int size,
                                        bool bit_reverse);
