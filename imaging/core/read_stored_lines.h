// A second reader of lines that lie in memory: it delivers the lines its
// input still had to come when it was made, straight from where they lie,
// and leaves the input's own position alone. Two chains can so read one page
// in memory, each at its own pace, without a splitter keeping lines for the
// slower one.
#pragma once

#include "imaging/core/node.h"

class RstReadStoredLines : public RstProcess {
public:
    // A reader beside the other users of `input`, whose stored_lines() must
    // answer (else -2); the input lives until both have ended.
    static RstReadStoredLines* create(RstRoot* input);

    void header(RstHeader& header) const override { input()->header(header); }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    // Back to the first of the lines taken at creation.
    void reset() override { next_ = 0; }
    int line_bytes() const override { return lines_.line_bytes; }
    bool stored_lines(RstStoredLines& lines) const override;
    // Lines delivered or skipped since creation or the last reset.
    uint32_t position() const { return next_; }

private:
    RstReadStoredLines(RstRoot* input, const RstStoredLines& lines)
        : RstProcess(input), lines_(lines) {}

    RstStoredLines lines_;
    uint32_t next_ = 0;
};
