// The splitter of a raw Vmz page between its coded image and its thumbnail.
//
// Both chains read every line of the page, the image first and the thumbnail
// after it. A full-page buffer between them would copy the whole page into
// lines of its own; here the two run in step instead: after every line the
// image chain takes, the thumbnail chain is pulled until it has read that far,
// and its rows are kept (the thumbnail is small) until the manager asks for
// them. Only the lines between the two readers are held. A page that lies in
// memory needs no splitter: its pace pulls the thumbnail the same way, and both
// chains read the lines where they lie.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/geometry/divide.h"

class RstReadStoredLines;
class RstWriteVMZSRCThumbRows;

// The link between the splitter and the thumbnail rows that follow it; either
// side may go first.
struct RstWriteVMZSRCFollow {
    RstWriteVMZSRCThumbRows* rows = nullptr;
};

class RstWriteVMZSRCTee : public RstDivide {
public:
    // A splitter over raw lines, or null after a report (-2 no reader).
    static RstWriteVMZSRCTee* create(RstRoot* input);

    // The first reader made is the image's: its reads pull the thumbnail.
    RstRoot* create_reader() override;
    void reset_reader(RstDivideReader* reader) override;
    int read_for(uint8_t* line, RstDivideReader* reader) override;
    uint32_t skip_for(uint32_t n, RstDivideReader* reader) override;

    const std::shared_ptr<RstWriteVMZSRCFollow>& follow() const { return follow_; }
    // Lines held for the reader behind, at most.
    uint32_t held_capacity() const { return capacity_; }

private:
    explicit RstWriteVMZSRCTee(RstRoot* input);
    // Keeps input line `line` (just read into `bytes`) for the other reader.
    bool keep(uint32_t line, const uint8_t* bytes, int length);
    uint8_t* slot(uint32_t line) { return held_.get() + size_t(line % capacity_) * slot_bytes_; }
    void forget_before(uint32_t line);

    RstDivideReader* image_ = nullptr;
    std::shared_ptr<RstWriteVMZSRCFollow> follow_;
    // Held lines [first_, position_) in a ring of capacity_ slots.
    std::unique_ptr<uint8_t[]> held_;
    std::vector<int32_t> lengths_;
    uint32_t capacity_ = 0;
    uint32_t first_ = 0;
    size_t slot_bytes_ = 0;
};

// The pace of a page that lies in memory: the image chain reads the input
// through it, and after every line it takes, the thumbnail chain (reading the
// same lines where they lie, through an RstReadStoredLines) is pulled until it
// has read that far, so that both read a line while it is still in the
// cache. Nothing is kept but the thumbnail's rows.
class RstWriteVMZSRCPace : public RstProcess {
public:
    // Over a reader, or null after a report (-2 no reader).
    static RstWriteVMZSRCPace* create(RstRoot* input);

    void header(RstHeader& header) const override { input()->header(header); }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return source_->line_bytes(); }
    bool stored_lines(RstStoredLines& lines) const override { return source_->stored_lines(lines); }

    const std::shared_ptr<RstWriteVMZSRCFollow>& follow() const { return follow_; }

private:
    explicit RstWriteVMZSRCPace(RstRoot* input);
    void moved(uint32_t lines);

    RstRead* source_;
    std::shared_ptr<RstWriteVMZSRCFollow> follow_;
    uint32_t position_ = 0;
};

// The thumbnail chain's rows: pulled in step with the image, kept, and
// delivered when the manager reads the thumbnail.
class RstWriteVMZSRCThumbRows : public RstProcess {
public:
    // Over the top of the thumbnail chain, whose bottom is `reader` of the
    // splitter; null after a report.
    static RstWriteVMZSRCThumbRows* create(RstRoot* chain, RstDivideReader* reader,
                                           const std::shared_ptr<RstWriteVMZSRCFollow>& follow);
    // The same over a chain whose bottom reads the page where it lies.
    static RstWriteVMZSRCThumbRows* create(RstRoot* chain, RstReadStoredLines* reader,
                                           const std::shared_ptr<RstWriteVMZSRCFollow>& follow);
    ~RstWriteVMZSRCThumbRows() override;

    void header(RstHeader& header) const override { input()->header(header); }
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

    // Pulls rows until the chain has read input line `line` or ended.
    void catch_up(uint32_t line);
    uint32_t kept_rows() const { return kept_; }

private:
    // `chain_line` tells how many input lines the chain's bottom has read.
    RstWriteVMZSRCThumbRows(RstRoot* chain, std::function<uint32_t()> chain_line,
                            const std::shared_ptr<RstWriteVMZSRCFollow>& follow);
    static RstWriteVMZSRCThumbRows* make(RstRoot* chain, std::function<uint32_t()> chain_line,
                                         const std::shared_ptr<RstWriteVMZSRCFollow>& follow);

    std::function<uint32_t()> chain_line_;
    std::shared_ptr<RstWriteVMZSRCFollow> follow_;
    std::unique_ptr<uint8_t[]> rows_;
    std::vector<int32_t> lengths_;
    int line_bytes_ = 0;
    uint32_t capacity_ = 0;
    uint32_t kept_ = 0;
    uint32_t delivered_ = 0;
    bool ended_ = false;
    bool pulling_ = false;
};
