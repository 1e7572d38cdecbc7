// Label rewriting on N-bit run-length label lines (form 16): every run's
// label goes through a map; runs mapped to 0 disappear, the others take the
// new label. The two nodes differ only in how they make the map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/rle_line.h"
#include "imaging/pixel/label_rect.h"

class RstModifyLabelRLE : public RstProcess {
public:
    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    // The next row with its runs rewritten: runs x 12 + 12 bytes, 0 at the
    // end. Runs are not merged.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return line_bytes_; }

protected:
    RstModifyLabelRLE(RstRoot* input, uint32_t count, bool renumber)
        : RstProcess(input), n_(count), renumber_(renumber) {}

    // Input given and `args_ok` (else -2); 32 bits, 1 sample, sample format
    // 0, form 16, colour type none (else -3).
    static bool inputs_ok(RstRoot* input, bool args_ok, const char* where);
    virtual bool make_table() = 0;
    virtual bool make_table_renumber() = 0;
    RstRead* source() const { return static_cast<RstRead*>(input()); }

    uint32_t n_;
    bool renumber_;
    // n + 1 entries: old label -> new label, 0 dropped.
    std::unique_ptr<uint32_t[]> map_;

private:
    uint32_t width_ = 0;
    int line_bytes_ = 0;
    std::unique_ptr<RstRunN[]> line_;
};

// Keeps the labels whose record still counts pixels.
class RstRemoveLabelRLE : public RstModifyLabelRLE {
public:
    // `rects` is the caller's table (at least two records, else -2); with
    // renumbering it is compacted while the node is created: on return it
    // holds the kept labels' records under their new numbers.
    static RstRemoveLabelRLE* create(RstRoot* input, std::vector<RstLabelRect>* rects,
                                     bool renumber);

protected:
    bool make_table() override;
    bool make_table_renumber() override;

private:
    RstRemoveLabelRLE(RstRoot* input, std::vector<RstLabelRect>* rects, bool renumber)
        : RstModifyLabelRLE(input, uint32_t(rects->size() - 1), renumber), rects_(rects) {}

    std::vector<RstLabelRect>* rects_;
};

// Keeps exactly the listed labels; renumbered, a label takes its position in
// the list counted from 1.
class RstExtractLabelRLE : public RstModifyLabelRLE {
public:
    // A list of at least one label and a label count above 0 (else -2).
    // Listed labels outside 1 ... count are ignored.
    static RstExtractLabelRLE* create(RstRoot* input, const std::vector<int32_t>* labels,
                                      int32_t count, bool renumber);

protected:
    bool make_table() override;
    bool make_table_renumber() override;

private:
    RstExtractLabelRLE(RstRoot* input, std::vector<int32_t> labels, uint32_t count, bool renumber)
        : RstModifyLabelRLE(input, count, renumber), labels_(std::move(labels)) {}

    std::vector<int32_t> labels_;
};
