// PackBits decoding (encoding form 10, TIFF compression 32773) into raw
// lines. Runs may cross line ends: the unfinished run is kept between lines.
#pragma once

#include <cstdint>

#include "imaging/core/nested_process.h"
#include "imaging/core/node.h"

struct RstUnPackBitsState {
    uint8_t run[128];
    int position; // next byte of the run to deliver
    int length;   // bytes in the run; position >= length: no run pending
};

void rst_unpackbits_state_init(RstUnPackBitsState& state);
void rst_unpackbits_state_reset(RstUnPackBitsState& state);
// Delivers n decoded bytes into dst: 1, or -4 when the code ends first (the
// bytes decoded until then are in dst; *delivered, when given, counts them;
// the rest of dst may have been written over).
int rst_unpackbits_decode(RstUnPackBitsState& state, RstCodeBuffer& code, uint8_t* dst, int n,
                          int* delivered = nullptr);

class RstUnPackBits : public RstProcess {
public:
    static RstRoot* create(RstRoot* input);

    // The input's header as raw lines.
    void header(RstHeader& header) const override;
    // Fails with -1 when the code buffer could not be allocated.
    bool initiate() override;
    // Once the code has ended, every line reports the warning 4 and comes
    // back full length, its undecoded bytes 0.
    int read(uint8_t* line) override;
    // Restarts the code from its beginning.
    void reset() override;

private:
    explicit RstUnPackBits(RstRoot* input);
    int height() const;

    int status_ = 1;
    uint32_t remaining_ = 0;
    RstCodeBuffer code_;
    RstUnPackBitsState state_{};
};
