/*
 * Applies one colour transformer to rows pulled from an input node. The transformer is handed over
 * at construction, initiate() works out pixel widths and the output row size from it and allocates
 * a buffer for one input row, and read() fills that buffer and converts it into the caller's
 * memory. Until initiate() has run, read() returns 0 and line_bytes() is 0. A list of transformers
 * becomes nested nodes, each reading from the one before it.
 */
#include "imaging/color/transform_color.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// An explicit type wins; otherwise the input's header is asked. The result is null only if there
// is no input to ask or its header carries none.
const RstColorType* type_or_input(const RstColorType* type, RstRoot* input) {
    if (type || !input) {
        return type;
    }
    RstHeader h;
    input->header(h);
    return h.color_type;
}

// Cloning leaves the list's own element alone, so the node can delete its copy in the destructor.
ColorTransformer* clone_last(const CtTransformerList& list) {
    if (list.empty() || !list.back()) {
        return nullptr;
    }
    return list.back()->clone();
}

} // namespace

RstTransformColor::RstTransformColor(RstRoot* input, ColorTransformer* transformer,
                                     const RstColorType* color_type)
    : RstProcess(input), transformer_(transformer), color_type_(type_or_input(color_type, input)) {}

RstTransformColor::RstTransformColor(RstRoot* input, const CtTransformerList& list,
                                     const RstColorType* color_type)
    : RstProcess(create_previous(input, list)), color_type_(type_or_input(color_type, input)) {
    // The base is built first, so this->input() is already the end of the chain. The plain name
    // would mean the constructor's parameter, which says nothing about whether the chain was
    // built.
    if (this->input()) {
        transformer_ = clone_last(list);
    }
}

// The row buffer comes from malloc and the transformer from new, hence the two ways of freeing.
// Both accept null, so a node that was never initiated is destroyed the same way.
RstTransformColor::~RstTransformColor() {
    std::free(line_buffer_);
    delete transformer_;
}

RstTransformColor* RstTransformColor::create(RstRoot* input, ColorTransformer* transformer,
                                             const RstColorType* color_type) {
    RstInputGuard guard(input);
    RstOwnerPtr<ColorTransformer> owned(transformer);
    if (!input || !transformer) {
        rst_report(RST_E_INVALID, "RstTransformColor::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, "RstTransformColor::create()");
        return nullptr;
    }
    auto* node = new (std::nothrow)
        RstTransformColor(input, owned.get(), color_type ? color_type : h.color_type);
    // Ownership moves only once the node exists. If the allocation failed, `owned` still holds the
    // transformer and deletes it on return.
    if (node) {
        owned.release();
    }
    return rst_create_end(node, guard);
}

RstRoot* RstTransformColor::create_previous(RstRoot* input, const CtTransformerList& list) {
    if (list.size() < 2) {
        return input;
    }
    RstRoot* current = input;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        // Each round guards the current end of the chain and disarms only after the new node has
        // been initiated on top of it.
        RstInputGuard guard(current);
        const RstCountedPtr<ColorTransformer>& element = list[i];
        if (!element || !element->is_valid()) {
            rst_report(RST_E_NOMEM, "RstTransformColor::create_previous()");
            return nullptr;
        }
        RstOwnerPtr<ColorTransformer> t(element->clone());
        // The clone is checked as well as the original, because cloning can fail by itself.
        if (!t || !t->is_valid()) {
            rst_report(RST_E_NOMEM, "RstTransformColor::create_previous()");
            return nullptr;
        }
        auto* node = new (std::nothrow) RstTransformColor(current, t.get(), nullptr);
        if (!node) {
            return nullptr;
        }
        t.release();
        if (!rst_initiate_once(node)) {
            return nullptr;
        }
        guard.disarm();
        current = node;
    }
    return current;
}

// The input fills in everything first, then the fields the transformer changes are overwritten.
// Swapping the two steps would bring back the input's depth and channel count.
void RstTransformColor::header(RstHeader& header) const {
    if (RstRoot* in = input()) {
        in->header(header);
    }
    if (transformer_) {
        header.bits = transformer_->output_bits();
        header.samples = transformer_->output_channels();
        header.sample_format = transformer_->output_sample_format();
    }
    header.color_type = color_type_;
}

bool RstTransformColor::initiate() {
    RstRead* in = input_reader();
    if (in) {
        RstHeader h(*in);
        if (h.encoding_form != RST_FORM_RAW) {
            rst_report(RST_E_HEADER, "RstTransformColor::initiate()");
            return false;
        }
    }
    // An existing line_buffer_ means the node was initiated before; a second run is refused
    // instead of losing the first buffer.
    if (!in || !transformer_ || !transformer_->is_valid() || line_buffer_) {
        rst_report(RST_E_NOMEM, "RstTransformColor::initiate()");
        return false;
    }
    input_pixel_bits_ = transformer_->input_channels() * transformer_->input_bits();
    output_pixel_bits_ = transformer_->output_channels() * transformer_->output_bits();
    int in_bytes = in->line_bytes();
    if (input_pixel_bits_ <= 0 || output_pixel_bits_ <= 0 || in_bytes < 0) {
        rst_report(RST_E_INVALID, "RstTransformColor::initiate()");
        return false;
    }
    // Pixels are counted from the input's row bytes, not from the header's width. A 300-byte row
    // of 24-bit pixels holds 100; at 48 bits each on output that makes 4800 bits, or 600 bytes.
    // The sums are 64-bit so that the limit below is tested on the true size.
    uint64_t pixels = uint64_t(unsigned(in_bytes)) * 8u / unsigned(input_pixel_bits_);
    uint64_t out_bytes = (uint64_t(unsigned(output_pixel_bits_)) * pixels + 7u) / 8u;
    if (out_bytes > uint64_t(INT32_MAX)) {
        rst_report(RST_E_INVALID, "RstTransformColor::initiate()");
        return false;
    }
    output_line_bytes_ = int(out_bytes);
    // malloc(0) may return null, which would look like a failed allocation, so an empty row still
    // asks for one byte.
    line_buffer_ = static_cast<uint8_t*>(std::malloc(in_bytes > 0 ? size_t(in_bytes) : 1));
    if (!line_buffer_) {
        rst_report(RST_E_NOMEM, "RstTransformColor::initiate()");
        return false;
    }
    line_buffer_bytes_ = in_bytes;
    return true;
}

int RstTransformColor::read(uint8_t* line) {
    RstRead* in = input_reader();
    if (!in || !line_buffer_) {
        return 0;
    }
    int n = in->read(line_buffer_);
    if (n <= 0) {
        return 0;
    }
    if (n > line_buffer_bytes_) {
        n = line_buffer_bytes_;
    }
    // The count follows the bytes actually delivered, so a short input row gives a correspondingly
    // short output row.
    uint32_t pixels = uint32_t(uint64_t(unsigned(n)) * 8u / unsigned(input_pixel_bits_));
    uint64_t bits = uint64_t(pixels) * unsigned(output_pixel_bits_);
    int out = int((bits + 7u) / 8u);
    // Ten 1-bit pixels take 10 bits, so out is 2 and the second byte is cleared. This has to come
    // before the transform, which then writes its pixels into that byte.
    if (bits % 8u != 0) {
        // Bits past the last pixel of a packed line are 0, whatever the
        // caller's buffer held before.
        line[out - 1] = 0;
    }
    transformer_->transform_converting(line_buffer_, line, pixels);
    return out;
}

// Rows map one to one, so skipping input rows skips the same number of output rows without
// converting anything.
uint32_t RstTransformColor::skip(uint32_t n) {
    RstRead* in = input_reader();
    return in ? in->skip(n) : 0;
}

void RstTransformColor::reset() {
    if (RstRead* in = input_reader()) {
        in->reset();
    }
}

int RstTransformColor::line_bytes() const {
    return output_line_bytes_;
}
