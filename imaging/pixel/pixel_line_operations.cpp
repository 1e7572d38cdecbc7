/*
 * Builds the nodes that AND, OR, subtract or paste an overlay into a base, and holds their
 * per-line arithmetic. A dispatcher checks the pair, then chooses by size, depth and horizontal
 * offset between a same-size node, a byte node and two kinds of bit node. Subtraction of 1-bit
 * rasters is turned into an AND with the inverted overlay. The combine_line methods change the
 * base line in place and take the overlay from overlay_line_, which must already hold the matching
 * row.
 */
#include "imaging/pixel/pixel_line_operations.h"

#include <new>
#include <type_traits>

#include "imaging/color/pixel_not.h"
#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/pixel_binary_operation_rle.h"

namespace {

// kFailed means the error has already been reported, so callers just return null. kSameSize comes
// back only when the caller asked for that case to be told apart.
enum Check { kFailed, kGoOn, kSameSize };

// The checks every dispatcher and variant makes: two inputs (-2), agreeing
// headers and colormaps (-3), and an overlay inside the base (-2). Inputs of
// one size at (0, 0) are told apart when `same_size_apart`; run-length lines
// are combined only that way (-3 otherwise: the offset classes work on bit
// lines).
Check check_operation(const RstNodeVector& inputs, int32_t x, int32_t y, bool paste,
                      bool same_size_apart, const char* where) {
    if (!rst_require_readers(inputs, where, inputs.size() == 2)) {
        return kFailed;
    }
    RstHeader b(*inputs[0]), o(*inputs[1]);
    bool forms = b.encoding_form == o.encoding_form &&
                 (b.encoding_form == RST_FORM_RAW || b.encoding_form == RST_ENCODE_RLE_BILEVEL);
    if (b.bits != o.bits || b.samples != o.samples || b.sample_format != RST_SAMPLE_UINT ||
        o.sample_format != RST_SAMPLE_UINT || !forms || b.color_type != o.color_type) {
        rst_report(RST_E_HEADER, where);
        return kFailed;
    }
    // AND, OR and subtraction refuse palettes, as their results would be meaningless indices. A
    // paste copies indices unchanged, so it accepts two palettes if they are the same object or
    // equal; a palette on one side only is refused.
    bool colormaps_ok = !b.has_colormap() && !o.has_colormap();
    if (paste && b.has_colormap() && o.has_colormap()) {
        colormaps_ok = b.colormap.get() == o.colormap.get() || *b.colormap == *o.colormap;
    }
    if (!colormaps_ok) {
        rst_report(RST_E_HEADER, where);
        return kFailed;
    }
    bool same = x == 0 && y == 0 && b.width == o.width && b.height == o.height;
    if (same && same_size_apart) {
        return kSameSize;
    }
    // Reached by run-length pairs that are offset, differ in size, or come from a variant's own
    // create, which does not ask for the same-size case.
    if (b.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        rst_report(RST_E_HEADER, where);
        return kFailed;
    }
    // The sums are 64-bit so that a large offset plus the width cannot wrap and pass. An overlay
    // of width 30 at x = 70 just fits a base of width 100; x = 71 is refused.
    if (x < 0 || y < 0 || int64_t(x) + o.width > b.width || int64_t(y) + o.height > b.height) {
        rst_report(RST_E_INVALID, where);
        return kFailed;
    }
    return kGoOn;
}

// The checks of the same-size creates: two inputs (-2), then one size,
// depth, form, colour type and no colormap (-3).
bool check_same_size(const RstNodeVector& inputs, const char* where) {
    if (!rst_require_readers(inputs, where, inputs.size() == 2)) {
        return false;
    }
    RstHeader b(*inputs[0]), o(*inputs[1]);
    bool forms = b.encoding_form == o.encoding_form &&
                 (b.encoding_form == RST_FORM_RAW || b.encoding_form == RST_ENCODE_RLE_BILEVEL);
    if (b.width != o.width || b.height != o.height || b.bits != o.bits || b.samples != o.samples ||
        b.sample_format != RST_SAMPLE_UINT || o.sample_format != RST_SAMPLE_UINT || !forms ||
        b.color_type != o.color_type || b.has_colormap() || o.has_colormap()) {
        rst_report(RST_E_HEADER, where);
        return false;
    }
    return true;
}

// Shared by AND, OR and paste. The three classes serve 8-bit pixels, 1-bit pixels at a byte
// boundary and 1-bit pixels elsewhere; a null `same_size` marks the paste.
template <class N8, class Aligned, class Shifted>
RstRoot* dispatch(const RstNodeVector& inputs, int32_t x, int32_t y, const char* where, bool paste,
                  RstRoot* (*same_size)(const RstNodeVector&)) {
    RstInputGuard guard(inputs);
    Check c = check_operation(inputs, x, y, paste, true, where);
    if (c == kFailed) {
        return nullptr;
    }
    RstRoot* node = nullptr;
    if (c == kSameSize) {
        if (!same_size) {
            // Pasting a whole raster over another leaves only the overlay.
            inputs[0]->end();
            // The base has been ended and the overlay goes to the caller, so the guard has nothing
            // left to look after.
            guard.disarm();
            return inputs[1];
        }
        node = same_size(inputs);
    } else {
        RstHeader b(*inputs[0]);
        if (b.bits == 8) {
            node = N8::create(inputs, x, y);
        } else if (b.bits == 1) {
            // The check has ruled out a negative x, so the remainder is 0 to 7: x = 16 is aligned,
            // x = 19 needs a shift of 3.
            node = x % 8 == 0 ? Aligned::create(inputs, x, y) : Shifted::create(inputs, x, y);
        } else {
            // Equal depths other than 1 and 8 pass the common check and are stopped here.
            rst_report(RST_E_INVALID, where);
            return nullptr;
        }
    }
    if (node) {
        guard.disarm();
    }
    return node;
}

} // namespace

// --- variants ------------------------------------------------------------------------------

template <class Base, class Op, RstOverlayPlacement Kind>
template <class Final>
RstRoot* RstPixelOverlayOp<Base, Op, Kind>::make_as(const RstNodeVector& inputs, int32_t x,
                                                    int32_t y, const char* where) {
    RstInputGuard guard(inputs);
    // Only the copying operation may let palettes through the check.
    bool paste = std::is_same_v<Op, RstCopyBytes>;
    if (check_operation(inputs, x, y, paste, false, where) == kFailed) {
        return nullptr;
    }
    RstHeader b(*inputs[0]);
    // Byte variants take any number of samples per pixel, since they work byte by byte. Bit
    // variants need a single sample.
    bool depth_ok =
        Kind == RstOverlayPlacement::bytes ? b.bits == 8 : b.bits == 1 && b.samples == 1;
    if (!depth_ok) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The variants can be created without the dispatcher, so each bit variant checks the offset
    // itself: the aligned loop never shifts, and the shifted one is meant for remainders 1 to 7.
    if ((Kind == RstOverlayPlacement::bits_aligned && x % 8 != 0) ||
        (Kind == RstOverlayPlacement::bits_shifted && x % 8 == 0)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) Final(inputs, x, y)), guard);
}

// One body for all nine variants: `Kind` selects the loop at compile time and `Op` the arithmetic,
// with the base byte as its first argument.
template <class Base, class Op, RstOverlayPlacement Kind>
void RstPixelOverlayOp<Base, Op, Kind>::combine_line(uint8_t* line) {
    const uint8_t* ov = this->overlay_line_.get();
    uint8_t* b = line + this->offset_;
    const int32_t n = this->overlay_bytes_;
    if constexpr (Kind == RstOverlayPlacement::bytes) {
        for (int32_t i = 0; i < n; ++i) {
            b[i] = Op::apply(b[i], ov[i]);
        }
    } else if constexpr (Kind == RstOverlayPlacement::bits_aligned) {
        for (int32_t i = 0; i < n; ++i) {
            b[i] = Op::apply(b[i], ov[i]);
        }
        // The last, partly filled byte takes only its leading bits from the operation. With 3 bits
        // left the mask is 0xE0 and the low 5 base bits survive. With none left, b[n] is not
        // touched.
        if (this->remaining_bits_ > 0) {
            uint8_t m = uint8_t(0xFF << (8 - this->remaining_bits_));
            b[n] = uint8_t((b[n] & ~m) | (Op::apply(b[n], ov[n]) & m));
        }
    } else {
        const int32_t s = this->shift_, back = this->shift_complement_;
        const int32_t width = n * 8 + this->remaining_bits_;
        // Counts base bytes, which can exceed the overlay's own. A shift of 3 and a width of 8
        // touch (3 + 8 + 7) / 8 = 2 bytes, while the overlay has only 1.
        const int32_t touched = (s + width + 7) / 8;
        const int32_t have = (width + 7) / 8; // overlay bytes that hold pixels
        for (int32_t k = 0; k < touched; ++k) {
            // Each base byte joins the tail of the previous overlay byte to the head of the
            // current one. The `have` test avoids reading beyond the overlay's pixels when the
            // last base byte holds only a tail. Bits shifted above the low 8 are cut off by the
            // later cast.
            unsigned v = (k < have ? ov[k] >> s : 0u) | (k > 0 ? unsigned(ov[k - 1]) << back : 0u);
            uint8_t m = 0xFF;
            if (k == 0) {
                m &= this->first_mask_;
            }
            // Not an else branch: a narrow overlay can begin and end in the same byte, and then
            // both masks apply. A shift of 3 and a width of 2 touch 1 byte.
            if (k == touched - 1) {
                m &= this->last_mask_;
            }
            b[k] = uint8_t((b[k] & ~m) | (Op::apply(b[k], uint8_t(v)) & m));
        }
    }
}

// Passes the class itself as `Final`, so the shared make_as constructs the concrete type, and
// turns its name into the report text.
#define RST_VARIANT_CREATE(Name)                                                                   \
    RstRoot* Name::create(const RstNodeVector& inputs, int32_t x, int32_t y) {                     \
        return make_as<Name>(inputs, x, y, #Name "::create()");                                    \
    }
RST_VARIANT_CREATE(RstPixelAndN)
RST_VARIANT_CREATE(RstPixelAnd1xoff8)
RST_VARIANT_CREATE(RstPixelAnd1xoffnon8)
RST_VARIANT_CREATE(RstPixelOrN)
RST_VARIANT_CREATE(RstPixelOr1xoff8)
RST_VARIANT_CREATE(RstPixelOr1xoffnon8)
RST_VARIANT_CREATE(RstPasteN)
RST_VARIANT_CREATE(RstPaste1xoff8)
RST_VARIANT_CREATE(RstPaste1xoffnon8)
#undef RST_VARIANT_CREATE

// --- dispatchers ---------------------------------------------------------------------------

RstRoot* RstPixelAnd::create(const RstNodeVector& inputs, int32_t x, int32_t y) {
    return dispatch<RstPixelAndN, RstPixelAnd1xoff8, RstPixelAnd1xoffnon8>(
        inputs, x, y, "RstPixelAnd::create()", false, RstPixelAndSameSize::create);
}

RstRoot* RstPixelOr::create(const RstNodeVector& inputs, int32_t x, int32_t y) {
    return dispatch<RstPixelOrN, RstPixelOr1xoff8, RstPixelOr1xoffnon8>(
        inputs, x, y, "RstPixelOr::create()", false, RstPixelOrSameSize::create);
}

RstRoot* RstPaste::create(const RstNodeVector& inputs, int32_t x, int32_t y) {
    // The null same-size function makes a paste that covers the whole base return the overlay
    // itself.
    return dispatch<RstPasteN, RstPaste1xoff8, RstPaste1xoffnon8>(
        inputs, x, y, "RstPaste::create()", true, nullptr);
}

RstRoot* RstPixelSub::create(const RstNodeVector& inputs, int32_t x, int32_t y) {
    const char* where = "RstPixelSub::create()";
    RstInputGuard guard(inputs);
    Check c = check_operation(inputs, x, y, false, true, where);
    if (c == kFailed) {
        return nullptr;
    }
    if (c == kSameSize) {
        RstRoot* node = RstPixelSubSameSize::create(inputs);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    RstHeader b(*inputs[0]);
    if (b.bits == 8) {
        return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelSub(inputs, x, y)),
                              guard);
    }
    if (b.bits != 1) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Clearing the base where the overlay is set: AND with its complement.
    RstRoot* inverted = RstPixelNot::create(inputs[1]);
    if (!inverted) {
        return nullptr;
    }
    // The AND dispatcher checks the pair again and picks the aligned or shifted variant. Both mask
    // the edge bytes, so inverted padding bits cannot clear base pixels beyond the overlay.
    RstRoot* node = RstPixelAnd::create({inputs[0], inverted}, x, y);
    if (node) {
        guard.disarm();
    }
    return node;
}

void RstPixelSub::combine_line(uint8_t* line) {
    const uint8_t* ov = overlay_line_.get();
    uint8_t* b = line + offset_;
    for (int32_t i = 0; i < overlay_bytes_; ++i) {
        // Stops at 0 instead of wrapping: 80 - 50 gives 30, 50 - 80 gives 0.
        b[i] = b[i] > ov[i] ? uint8_t(b[i] - ov[i]) : 0;
    }
}

// --- same size ---------------------------------------------------------------------------

RstRoot* RstPixelAndSameSize::create(const RstNodeVector& inputs) {
    const char* where = "RstPixelAndSameSize::create()";
    RstInputGuard guard(inputs);
    if (!check_same_size(inputs, where)) {
        return nullptr;
    }
    // The check has shown that both inputs share one form, so the base's form decides. The
    // run-length create uses a guard of its own, so this one is disarmed below for either branch.
    RstRoot* node =
        RstHeader(*inputs[0]).encoding_form == RST_ENCODE_RLE_BILEVEL
            ? RstPixelAndSameSizeRLE1::create(inputs)
            : rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelAndSameSize(inputs)),
                             guard);
    if (node) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstPixelOrSameSize::create(const RstNodeVector& inputs) {
    const char* where = "RstPixelOrSameSize::create()";
    RstInputGuard guard(inputs);
    if (!check_same_size(inputs, where)) {
        return nullptr;
    }
    RstRoot* node =
        RstHeader(*inputs[0]).encoding_form == RST_ENCODE_RLE_BILEVEL
            ? RstPixelOrSameSizeRLE1::create(inputs)
            : rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelOrSameSize(inputs)),
                             guard);
    if (node) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstPixelSubSameSize::create(const RstNodeVector& inputs) {
    const char* where = "RstPixelSubSameSize::create()";
    RstInputGuard guard(inputs);
    if (!check_same_size(inputs, where)) {
        return nullptr;
    }
    RstHeader b(*inputs[0]);
    if (b.bits == 8) {
        return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstPixelSubSameSize(inputs)),
                              guard);
    }
    if (b.bits != 1) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // 1-bit subtraction again becomes an AND with the complement. That create repeats the checks,
    // so the inverted overlay must still match the base in size, form and colour type.
    RstRoot* inverted = RstPixelNot::create(inputs[1]);
    RstRoot* node = inverted ? RstPixelAndSameSize::create({inputs[0], inverted}) : nullptr;
    if (node) {
        guard.disarm();
    }
    return node;
}

// Works for 1-bit and 8-bit lines alike, because AND treats each bit by itself; padding bits at
// the line's end are combined too.
void RstPixelAndSameSize::combine_line(uint8_t* line) {
    const uint8_t* ov = overlay_line_.get();
    for (int32_t i = 0; i < base_line_bytes_; ++i) {
        line[i] &= ov[i];
    }
}

void RstPixelOrSameSize::combine_line(uint8_t* line) {
    const uint8_t* ov = overlay_line_.get();
    for (int32_t i = 0; i < base_line_bytes_; ++i) {
        line[i] |= ov[i];
    }
}

// Serves 8-bit lines only, since byte subtraction would be wrong for packed pixels: 0x80 - 0x40 is
// 0x40, but clearing the overlay's bits from 0x80 must leave 0x80.
void RstPixelSubSameSize::combine_line(uint8_t* line) {
    const uint8_t* ov = overlay_line_.get();
    for (int32_t i = 0; i < base_line_bytes_; ++i) {
        line[i] = line[i] > ov[i] ? uint8_t(line[i] - ov[i]) : 0;
    }
}
