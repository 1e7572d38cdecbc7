// Two rasters combined into one of the base's size: the overlay, placed at
// (x, y) on the base, is ANDed, ORed, subtracted or pasted into it line by
// line. The node bases read both inputs and hand each pair of lines to the
// operation; the commands first make two arbitrary supported inputs fit
// (palette expansion, depth and colour unification, clipping of the overlay
// to the base).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/compose.h"

class RstPixelBinaryOperationCommand;

class RstPixelBinaryOperation : public RstCompose {
public:
    // The base unchanged (the overlay ended) when the overlay lies wholly
    // outside it, else the command's operation. Null inputs -2.
    static RstRoot* create(RstRoot* base, RstRoot* overlay, RstPixelBinaryOperationCommand* command,
                           int32_t x, int32_t y);

    void header(RstHeader& header) const override { inputs()[0]->header(header); }
    // Allocates the overlay line; -1 "RstPixelBinaryOperation::initiate()".
    bool initiate() override;
    void reset() override;
    int line_bytes() const override { return base_line_bytes_; }
    // Combines the buffered overlay line into the base line in place.
    virtual void combine_line(uint8_t* base_line) = 0;

protected:
    explicit RstPixelBinaryOperation(const std::vector<RstRoot*>& inputs);
    RstRead* base() const { return input_reader(0); }
    RstRead* overlay() const { return input_reader(1); }
    bool read_overlay() { return overlay()->read(overlay_line_.get()) >= overlay_line_bytes_; }

    int32_t base_line_bytes_;
    int32_t overlay_line_bytes_;
    std::unique_ptr<uint8_t[]> overlay_line_;
};

// An overlay anywhere inside the base.
class RstPixelBinaryOperationDifferentSize : public RstPixelBinaryOperation {
public:
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;

protected:
    RstPixelBinaryOperationDifferentSize(const std::vector<RstRoot*>& inputs, int32_t x, int32_t y);

    int32_t x_;
    int32_t y_;
    int32_t offset_;        // base byte of overlay pixel 0
    int32_t end_line_;      // y + overlay height
    int32_t overlay_bytes_; // whole overlay bytes per line
    uint32_t line_index_ = 0;
    int32_t remaining_bits_ = 0; // overlay width mod 8 (1-bit)
    int32_t shift_ = 0;          // x mod 8 (1-bit)
    int32_t shift_complement_ = 0;
    // The base bits the first and the last touched byte take from the
    // overlay (1-bit classes).
    uint8_t first_mask_ = 0xFF;
    uint8_t last_mask_ = 0xFF;
};

// Two inputs of one size at (0, 0).
class RstPixelBinaryOperationSameSize : public RstPixelBinaryOperation {
public:
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;

protected:
    using RstPixelBinaryOperation::RstPixelBinaryOperation;
};

// --- commands --------------------------------------------------------------------------

class RstPixelBinaryOperationCommandBasic {
public:
    virtual ~RstPixelBinaryOperationCommandBasic() = default;
    // Palette images become colour images (the paste keeps equal palettes).
    virtual void expand_colormap(RstRoot*& base, RstRoot*& overlay);
    // 1 bit with one sample, or 8 bits with 1, 3 or 4; sample format 0; raw
    // or bilevel run-length lines.
    virtual bool is_supported(const RstHeader& header);
    // Brings both inputs to one depth and colour type; true when the base
    // was replaced.
    bool change_depth_color(RstRoot*& base, RstRoot*& overlay);
};

class RstPixelBinaryOperationCommand : public RstPixelBinaryOperationCommandBasic {
public:
    virtual RstRoot* create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) = 0;
    // Clips the overlay to the base (x and y become non-negative) and
    // unifies depth and colour; false after a report.
    bool unify_attribute(RstRoot*& base, RstRoot*& overlay, int32_t& x, int32_t& y);

protected:
    // The common steps of the commands' creates.
    RstRoot* create_with(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y, const char* where,
                         RstRoot* (*make)(const std::vector<RstRoot*>&, int32_t, int32_t));
};

class RstPixelAndCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) override;
};

class RstPixelOrCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) override;
};

class RstPixelSubCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) override;
};

class RstPixelOpaqueCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) override;
    void expand_colormap(RstRoot*& base, RstRoot*& overlay) override;
};
