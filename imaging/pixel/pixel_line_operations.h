// AND, OR, saturating subtraction and opaque paste of an overlay into a base
// raster, line by line. Each dispatcher picks the class that combines whole
// bytes where it can: one pass over same-size lines, a byte offset for 8-bit
// samples, whole bytes with a masked last byte for 1-bit overlays on a byte
// boundary, and shifted bytes with masked ends for other 1-bit offsets.
// Same-size bilevel run-length inputs go to pixel_binary_operation_rle.h.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixel/pixel_binary_operation.h"

using RstNodeVector = std::vector<RstRoot*>;

// --- dispatchers (the node classes the variants derive from) ----------------------------

class RstPixelAnd : public RstPixelBinaryOperationDifferentSize {
public:
    // inputs [base, overlay]; the overlay must lie inside the base at (x, y).
    static RstRoot* create(const RstNodeVector& inputs, int32_t x, int32_t y);

protected:
    using RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize;
};

class RstPixelOr : public RstPixelBinaryOperationDifferentSize {
public:
    static RstRoot* create(const RstNodeVector& inputs, int32_t x, int32_t y);

protected:
    using RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize;
};

class RstPaste : public RstPixelBinaryOperationDifferentSize {
public:
    // An overlay of the base's size at (0, 0) is returned itself.
    static RstRoot* create(const RstNodeVector& inputs, int32_t x, int32_t y);

protected:
    using RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize;
};

// 8-bit saturating subtraction at an offset; 1-bit subtraction is the AND
// of the inverted overlay.
class RstPixelSub : public RstPixelBinaryOperationDifferentSize {
public:
    static RstRoot* create(const RstNodeVector& inputs, int32_t x, int32_t y);
    void combine_line(uint8_t* base_line) override;

private:
    using RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize;
};

// --- same size at (0, 0) -----------------------------------------------------------------

class RstPixelAndSameSize : public RstPixelBinaryOperationSameSize {
public:
    static RstRoot* create(const RstNodeVector& inputs);
    void combine_line(uint8_t* base_line) override;

private:
    using RstPixelBinaryOperationSameSize::RstPixelBinaryOperationSameSize;
};

class RstPixelOrSameSize : public RstPixelBinaryOperationSameSize {
public:
    static RstRoot* create(const RstNodeVector& inputs);
    void combine_line(uint8_t* base_line) override;

private:
    using RstPixelBinaryOperationSameSize::RstPixelBinaryOperationSameSize;
};

class RstPixelSubSameSize : public RstPixelBinaryOperationSameSize {
public:
    static RstRoot* create(const RstNodeVector& inputs);
    void combine_line(uint8_t* base_line) override;

private:
    using RstPixelBinaryOperationSameSize::RstPixelBinaryOperationSameSize;
};

// --- offset variants -----------------------------------------------------------------------

// The variants' bodies: Base is the dispatcher class, Op the byte operation,
// Kind the placement (8-bit samples, 1-bit on a byte boundary, 1-bit at
// another column).
enum class RstOverlayPlacement { bytes, bits_aligned, bits_shifted };

template <class Base, class Op, RstOverlayPlacement Kind> class RstPixelOverlayOp : public Base {
public:
    void combine_line(uint8_t* base_line) override;

protected:
    RstPixelOverlayOp(const RstNodeVector& inputs, int32_t x, int32_t y) : Base(inputs, x, y) {}
    static RstRoot* make(const RstNodeVector& inputs, int32_t x, int32_t y, const char* where);
    template <class Final>
    static RstRoot* make_as(const RstNodeVector& inputs, int32_t x, int32_t y, const char* where);
};

struct RstAndBytes {
    static uint8_t apply(uint8_t b, uint8_t o) { return b & o; }
};
struct RstOrBytes {
    static uint8_t apply(uint8_t b, uint8_t o) { return b | o; }
};
struct RstCopyBytes {
    static uint8_t apply(uint8_t, uint8_t o) { return o; }
};

#define RST_OVERLAY_VARIANT(Name, Base, Op, Kind)                                                  \
    class Name : public RstPixelOverlayOp<Base, Op, RstOverlayPlacement::Kind> {                   \
    public:                                                                                        \
        static RstRoot* create(const RstNodeVector& inputs, int32_t x, int32_t y);                 \
                                                                                                   \
    private:                                                                                       \
        template <class, class, RstOverlayPlacement> friend class RstPixelOverlayOp;               \
        Name(const RstNodeVector& inputs, int32_t x, int32_t y)                                    \
            : RstPixelOverlayOp<Base, Op, RstOverlayPlacement::Kind>(inputs, x, y) {}              \
    }

RST_OVERLAY_VARIANT(RstPixelAndN, RstPixelAnd, RstAndBytes, bytes);
RST_OVERLAY_VARIANT(RstPixelAnd1xoff8, RstPixelAnd, RstAndBytes, bits_aligned);
RST_OVERLAY_VARIANT(RstPixelAnd1xoffnon8, RstPixelAnd, RstAndBytes, bits_shifted);
RST_OVERLAY_VARIANT(RstPixelOrN, RstPixelOr, RstOrBytes, bytes);
RST_OVERLAY_VARIANT(RstPixelOr1xoff8, RstPixelOr, RstOrBytes, bits_aligned);
RST_OVERLAY_VARIANT(RstPixelOr1xoffnon8, RstPixelOr, RstOrBytes, bits_shifted);
RST_OVERLAY_VARIANT(RstPasteN, RstPaste, RstCopyBytes, bytes);
RST_OVERLAY_VARIANT(RstPaste1xoff8, RstPaste, RstCopyBytes, bits_aligned);
RST_OVERLAY_VARIANT(RstPaste1xoffnon8, RstPaste, RstCopyBytes, bits_shifted);

#undef RST_OVERLAY_VARIANT
