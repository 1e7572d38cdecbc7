/*
 * Makes nodes that complement every sample and relabel the lines with the matching colour type.
 * Both create functions check the input and the wanted type, fill in the counterpart when none is
 * given, and hand over to `finish`. For raw lines that gives one node, which inherits its reading
 * from RstPixelNot; other forms get a chain of two, one to complement and one to rename.
 */
#include "imaging/color/reverse_color.h"

#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// Run-length lines complemented by RstPixelNot, shown under another colour
// type.
class RecoloredLines : public RstProcess {
public:
    RecoloredLines(RstRoot* input, const RstColorType* type) : RstProcess(input), type_(type) {}
    using RstRoot::end;
    void header(RstHeader& h) const override {
        // The input fills the whole header first; the colour type set before that would be
        // overwritten.
        input()->header(h);
        h.color_type = type_;
    }
    int read(uint8_t* line) override { return input_reader()->read(line); }
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return input_reader()->line_bytes(); }

private:
    const RstColorType* type_;
};

// `Node` reads by RstPixelNot's plain byte complement, which would spoil run-length data. Lines
// that are not raw therefore go through RstPixelNot::create, which picks a reader for their form
// or fails.
template <class Node>
RstRoot* finish(RstRoot* input, const RstHeader& h, const RstColorType* type,
                RstInputGuard& guard) {
    if (h.encoding_form != RST_FORM_RAW) {
        RstRoot* inverted = RstPixelNot::create(input);
        if (!inverted) {
            return nullptr;
        }
        // RecoloredLines reads from the inverted node, so that is what needs guarding while it is
        // made.
        RstInputGuard inner(inverted);
        RstRoot* node = rst_create_end(new (std::nothrow) RecoloredLines(inverted, type), inner);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    return rst_create_end(new (std::nothrow) Node(input, type), guard);
}

// A null type counts as not gray, so callers may use the type's methods after this test.
bool gray_like(const RstColorType* t) {
    return t && (t->is_gray() || t->is_gray_reverse());
}

} // namespace

void RstReverseRGB::header(RstHeader& header) const {
    RstPixelNot::header(header);
    header.color_type = color_type_;
}

void RstReverseGray::header(RstHeader& header) const {
    RstPixelNot::header(header);
    header.color_type = color_type_;
}

RstRoot* RstReverseRGB::create(RstRoot* input, const RstColorType* type) {
    RstInputGuard guard(input);
    const char* place = "RstReverseRGB::create()";
    // Colour types are compared by address. A type equal to the input's passes as well: RGB input
    // with RGB asked for is complemented and still labelled RGB.
    if (!input || (type && type != rst_color_type_rgb() && type != rst_color_type_cmy())) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    RstHeader h(*input);
    if (h.samples != 3 ||
        (h.color_type != rst_color_type_rgb() && h.color_type != rst_color_type_cmy())) {
        rst_report(RST_E_HEADER, place);
        return nullptr;
    }
    if (!type) {
        type = h.color_type == rst_color_type_rgb() ? rst_color_type_cmy() : rst_color_type_rgb();
    }
    return finish<RstReverseRGB>(input, h, type, guard);
}

RstRoot* RstReverseGray::create(RstRoot* input, const RstColorType* type) {
    RstInputGuard guard(input);
    const char* place = "RstReverseGray::create()";
    if (!input || (type && !gray_like(type))) {
        rst_report(RST_E_INVALID, place);
        return nullptr;
    }
    RstHeader h(*input);
    if (h.samples != 1 || !gray_like(h.color_type)) {
        rst_report(RST_E_HEADER, place);
        return nullptr;
    }
    if (!type) {
        // Has to come before the gray branches, since L* also passes gray_like and would reach the
        // last one at any depth.
        if (h.color_type->is_lstar()) {
            if (h.bits != 1) {
                rst_report(RST_E_HEADER, "RstReverseGray::create() L* is supported only 1bit");
                return nullptr;
            }
            type = rst_color_type_gray_reverse();
        } else if (h.color_type->is_gray_reverse()) {
            type = rst_color_type_gray();
        } else {
            type = rst_color_type_gray_reverse();
        }
    }
    return finish<RstReverseGray>(input, h, type, guard);
}
