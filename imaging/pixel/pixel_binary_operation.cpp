/*
 * Combines an overlay image with a base image line by line, at an offset or at equal size. The
 * entry point settles the case of no overlap and otherwise hands both inputs to a command. The
 * command expands colormaps, clips the overlay to the base, brings depth and colour type together
 * and then calls the factory of the wanted operation. The resulting node pulls a base line into
 * the caller's buffer and merges the overlay line into it, so both inputs must advance in step
 * through read, skip and reset.
 */
#include "imaging/pixel/pixel_binary_operation.h"

#include <algorithm>
#include <new>

#include "imaging/color/apply_colormap.h"
#include "imaging/color/pixel_not.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/clip.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "imaging/pixel/pixel_line_operations.h"

// --- nodes -----------------------------------------------------------------------------

RstPixelBinaryOperation::RstPixelBinaryOperation(const std::vector<RstRoot*>& inputs)
    : RstCompose(inputs) {
    base_line_bytes_ = base()->line_bytes();
    overlay_line_bytes_ = overlay()->line_bytes();
}

bool RstPixelBinaryOperation::initiate() {
    // The size is at least one byte, even when the overlay reports a line length of zero or less.
    overlay_line_.reset(new (std::nothrow)
                            uint8_t[size_t(overlay_line_bytes_ > 0 ? overlay_line_bytes_ : 0) + 1]);
    if (!overlay_line_) {
        rst_report(RST_E_NOMEM, "RstPixelBinaryOperation::initiate()");
        return false;
    }
    return true;
}

void RstPixelBinaryOperation::reset() {
    base()->reset();
    overlay()->reset();
}

// Works out once where the overlay lies within a base line, so that each line can be combined
// without repeating the arithmetic. x must not be negative: the remainder and the mask shifts
// below depend on it.
RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize(
    const std::vector<RstRoot*>& inputs, int32_t x, int32_t y)
    : RstPixelBinaryOperation(inputs), x_(x), y_(y) {
    RstHeader b(*inputs[0]), o(*inputs[1]);
    end_line_ = y + o.height;
    if (b.bits == 1) {
        // For x = 10 and an overlay 9 pixels wide, the offset is byte 1, the shift 2 and its
        // complement 6, with one whole overlay byte and one remaining bit.
        offset_ = x / 8;
        overlay_bytes_ = o.width / 8;
        remaining_bits_ = o.width % 8;
        shift_ = x % 8;
        shift_complement_ = shift_ ? 8 - shift_ : 0;
        // Base pixels x ... x + width - 1 in bytes x / 8 ... (x + width - 1) / 8.
        first_mask_ = uint8_t(0xFF >> shift_);
        // Continuing that example, pixels 10 to 18 give a first mask of 0x3F for byte 1, and
        // end_bit 3 gives a last mask of 0xE0 for byte 2. An end on a byte boundary gives 0xFF. A
        // narrow overlay can have both masks in one byte: x = 10 and width 3 give 0x3F and 0xF8,
        // whose common bits 0x38 are the three pixels.
        int32_t end_bit = (shift_ + o.width) % 8;
        last_mask_ = end_bit ? uint8_t(0xFF << (8 - end_bit)) : 0xFF;
    } else {
        // Eight-bit samples take a byte each, so x = 5 with three samples starts at byte 15.
        offset_ = x * b.samples;
        overlay_bytes_ = o.width * o.samples;
    }
}

// The base line is read straight into the output, so lines above and below the overlay pass
// through unchanged. The overlay is read only inside its range, which keeps its first line paired
// with base line y_.
int RstPixelBinaryOperationDifferentSize::read(uint8_t* line) {
    if (base()->read(line) < base_line_bytes_) {
        return 0;
    }
    if (int64_t(line_index_) >= y_ && int64_t(line_index_) < end_line_) {
        if (!read_overlay()) {
            return 0;
        }
        combine_line(line);
    }
    ++line_index_;
    return base_line_bytes_;
}

uint32_t RstPixelBinaryOperationDifferentSize::skip(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    // The base decides how far the skip really went; the overlay and the line index follow that
    // number and not the request.
    uint32_t k = base()->skip(n);
    // The overlay lines among the base lines passed over.
    int64_t from = std::max<int64_t>(y_, line_index_);
    int64_t to = std::min<int64_t>(end_line_, int64_t(line_index_) + k);
    if (to > from) {
        overlay()->skip(uint32_t(to - from));
    }
    line_index_ += k;
    return k;
}

// The line index has to return to 0 together with both inputs, or the overlay would be merged at
// the wrong height.
void RstPixelBinaryOperationDifferentSize::reset() {
    line_index_ = 0;
    RstPixelBinaryOperation::reset();
}

// No line index is needed: every read takes one line from each input. When the base falls short,
// the overlay is not read at all.
int RstPixelBinaryOperationSameSize::read(uint8_t* line) {
    if (base()->read(line) < base_line_bytes_ || !read_overlay()) {
        return 0;
    }
    combine_line(line);
    return base_line_bytes_;
}

uint32_t RstPixelBinaryOperationSameSize::skip(uint32_t n) {
    // The overlay is moved by the number of lines the base actually skipped, which keeps the two
    // paired.
    uint32_t k = base()->skip(n);
    return overlay()->skip(k);
}

// --- the entry point -------------------------------------------------------------------

RstRoot* RstPixelBinaryOperation::create(RstRoot* base, RstRoot* overlay,
                                         RstPixelBinaryOperationCommand* command, int32_t x,
                                         int32_t y) {
    const char* where = "RstPixelBinaryOperation::create()";
    RstInputGuard guard(base, overlay);
    if (!rst_require_readers({base, overlay}, where, command != nullptr)) {
        return nullptr;
    }
    RstHeader b(*base), o(*overlay);
    // A negative offset hides that many overlay columns, so something remains only while the
    // offset is smaller than the overlay: at width 10, x = -9 leaves one column and x = -10 none.
    // Widening before the negation keeps the smallest int32_t from overflowing.
    bool across = x < 0 ? -int64_t(x) < o.width : x < b.width;
    bool down = y < 0 ? -int64_t(y) < o.height : y < b.height;
    if (!across || !down) {
        // Without overlap the result is the base itself, not a new node. The overlay is ended here
        // because nothing will read it, and the guard is disarmed because the base goes back to
        // the caller in use.
        overlay->end();
        guard.disarm();
        return base;
    }
    RstRoot* node = command->create(base, overlay, x, y);
    if (node) {
        guard.disarm();
    }
    return node;
}

// --- commands --------------------------------------------------------------------------

bool RstPixelBinaryOperationCommandBasic::is_supported(const RstHeader& h) {
    bool depth = (h.bits == 1 && h.samples == 1) ||
                 (h.bits == 8 && (h.samples == 1 || h.samples == 3 || h.samples == 4));
    return depth && h.sample_format == RST_SAMPLE_UINT &&
           (h.encoding_form == RST_FORM_RAW || h.encoding_form == RST_ENCODE_RLE_BILEVEL);
}

// A null result leaves the pointer as it was, so either input may be replaced independently of the
// other.
void RstPixelBinaryOperationCommandBasic::expand_colormap(RstRoot*& base, RstRoot*& overlay) {
    if (RstRoot* b = RstApplyColormap::create(base)) {
        base = b;
    }
    if (RstRoot* o = RstApplyColormap::create(overlay)) {
        overlay = o;
    }
}

void RstPixelOpaqueCommand::expand_colormap(RstRoot*& base, RstRoot*& overlay) {
    RstHeader b(*base), o(*overlay);
    // Indices can be pasted directly only when both images look them up in equal palettes, whether
    // shared or merely equal in content. With different palettes the same index would mean another
    // colour, so both are expanded.
    bool same_palette = b.has_colormap() && o.has_colormap() &&
                        (b.colormap.get() == o.colormap.get() || *b.colormap == *o.colormap);
    if (b.bits == o.bits && b.samples == o.samples && same_palette) {
        return;
    }
    RstPixelBinaryOperationCommandBasic::expand_colormap(base, overlay);
}

// Replaces inputs through the references. True means that the base was replaced; false covers a
// changed overlay, no change and failure alike, so it is not an error flag.
bool RstPixelBinaryOperationCommandBasic::change_depth_color(RstRoot*& base, RstRoot*& overlay) {
    RstHeader b(*base), o(*overlay);
    if (!is_supported(b) || !is_supported(o)) {
        rst_report(RST_E_HEADER, "RstPixelBinaryOperationCommandBasic::change_depth_color()");
        return false;
    }
    if (b.bits != o.bits) {
        // The 1-bit side becomes 0/255 in the other side's colour type.
        bool base_is_bits = b.bits == 1;
        // A reference to the caller's pointer, so the assignment below replaces whichever side was
        // 1-bit. Supported depths are only 1 and 8, so the other side has 8 bits.
        RstRoot*& narrow = base_is_bits ? base : overlay;
        const RstColorType* type = base_is_bits ? o.color_type : b.color_type;
        RstRoot* wide = RstConvertBits1To8::create(narrow, 0, 255);
        RstRoot* converted = wide ? RstTransformColorTo::create(wide, type) : nullptr;
        if (converted) {
            narrow = converted;
        }
        return base_is_bits && converted;
    }
    if (b.color_type != o.color_type) {
        if (b.bits == 1) {
            auto gray = [](const RstColorType* t) { return t && t->is_gray(); };
            auto reverse = [](const RstColorType* t) { return t && t->is_gray_reverse(); };
            if ((gray(b.color_type) && reverse(o.color_type)) ||
                (reverse(b.color_type) && gray(o.color_type))) {
                // In opposite gray polarities the same bit stands for opposite shades. Inverting
                // the overlay first lets its bits carry the base's colour type without changing
                // the picture.
                RstRoot* inverted = RstPixelNot::create(overlay);
                if (!inverted) {
                    rst_report(RST_E_NOMEM, "RstPixelBinaryOperationCommand::unify_attribute()");
                    return false;
                }
                overlay = inverted;
            }
            RstHeader relabel(*overlay);
            relabel.color_type = b.color_type;
            if (RstRoot* r = RstReinterpret::create(overlay, relabel)) {
                overlay = r;
            }
            return false;
        }
        // The side with fewer samples is converted, so a one-sample base under a three-sample
        // overlay takes the overlay's colour type. On a tie, or with more samples in the base, the
        // overlay is converted and the base keeps its type.
        if (b.samples < o.samples) {
            if (RstRoot* r = RstTransformColorTo::create(base, o.color_type)) {
                base = r;
                return true;
            }
            return false;
        }
        if (RstRoot* r = RstTransformColorTo::create(overlay, b.color_type)) {
            overlay = r;
        }
        return false;
    }
    if (b.samples != o.samples) {
        rst_report(RST_E_OPTION, "RstPixelBinaryOperationCommand::unify_attribute()");
        return false;
    }
    return false;
}

bool RstPixelBinaryOperationCommand::unify_attribute(RstRoot*& base, RstRoot*& overlay, int32_t& x,
                                                     int32_t& y) {
    RstHeader b(*base), o(*overlay);
    if (!is_supported(b) || !is_supported(o)) {
        rst_report(RST_E_HEADER, "RstPixelBinaryOperationCommand::unify_attribute()");
        return false;
    }
    // The overlap in base coordinates, computed in 64 bits because an offset plus a width can
    // exceed int32_t. With x = -3, an overlay 10 wide and a base 5 wide, left is 0 and right is 5;
    // the clip then starts at overlay column 3 and takes 5 columns.
    int64_t left = std::max<int64_t>(x, 0),
            right = std::min<int64_t>(int64_t(x) + o.width, b.width);
    int64_t top = std::max<int64_t>(y, 0),
            bottom = std::min<int64_t>(int64_t(y) + o.height, b.height);
    if (right <= left || bottom <= top) {
        rst_report(RST_E_INVALID, "RstPixelBinaryOperationCommand::unify_attribute()");
        return false;
    }
    RstRoot* clipped = RstClip::create(overlay, uint32_t(std::max<int64_t>(-int64_t(x), 0)),
                                       uint32_t(std::max<int64_t>(-int64_t(y), 0)),
                                       uint32_t(right - left), uint32_t(bottom - top));
    if (!clipped) {
        return false;
    }
    overlay = clipped;
    // The clipped overlay starts at the overlap's corner, so the offsets move there too and are no
    // longer negative.
    x = int32_t(left);
    y = int32_t(top);
    change_depth_color(base, overlay);
    return true;
}

RstRoot* RstPixelBinaryOperationCommand::create_with(RstRoot* base, RstRoot* overlay, int32_t x,
                                                     int32_t y, const char* where,
                                                     RstRoot* (*make)(const std::vector<RstRoot*>&,
                                                                      int32_t, int32_t)) {
    RstInputGuard guard(base, overlay);
    if (!rst_require_readers({base, overlay}, where)) {
        return nullptr;
    }
    // Colormaps go first, because the attribute step compares the bits, samples and colour types
    // of the expanded images. Both steps may replace the local pointers and offsets, and make
    // receives the updated ones.
    expand_colormap(base, overlay);
    unify_attribute(base, overlay, x, y);
    RstRoot* node = make({base, overlay}, x, y);
    if (node) {
        guard.disarm();
    }
    return node;
}

// The commands differ in the factory they pass on; the preparation is shared in create_with.
RstRoot* RstPixelAndCommand::create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) {
    return create_with(base, overlay, x, y, "RstPixelAndCommand::create()", RstPixelAnd::create);
}

RstRoot* RstPixelOrCommand::create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) {
    return create_with(base, overlay, x, y, "RstPixelOrCommand::create()", RstPixelOr::create);
}

RstRoot* RstPixelSubCommand::create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) {
    return create_with(base, overlay, x, y, "RstPixelSubCommand::create()", RstPixelSub::create);
}

// Pasting copies values without computing on them, which is why this command can keep equal
// palettes unexpanded in its own expand_colormap.
RstRoot* RstPixelOpaqueCommand::create(RstRoot* base, RstRoot* overlay, int32_t x, int32_t y) {
    return create_with(base, overlay, x, y, "RstPixelOpaqueCommand::create()", RstPaste::create);
}
