// The generic colour node: applies one colour transformer to every line of
// its input. The conversion nodes of the colour layer are this node with a
// particular transformer; chains are built from lists of transformers.
#pragma once

#include <cstdint>

#include "imaging/color/color_transformer.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"

class RstTransformColor : public RstProcess {
public:
    // Takes ownership of `transformer`; it is deleted when no node is made.
    // A null colour type keeps the input's.
    static RstTransformColor* create(RstRoot* input, ColorTransformer* transformer,
                                     const RstColorType* color_type);

    // Chains a node for every element but the last (each on a clone, keeping
    // the colour type of its input) and returns the last node of the chain;
    // the input itself for fewer than two elements; null after a report.
    static RstRoot* create_previous(RstRoot* input, const CtTransformerList& list);

    // For derived nodes whose constructors build the transformer (owned).
    RstTransformColor(RstRoot* input, ColorTransformer* transformer,
                      const RstColorType* color_type);
    // Applies a clone of the last element to the chain of the others. When
    // the chain cannot be built the node has no transformer and its
    // initiation fails.
    RstTransformColor(RstRoot* input, const CtTransformerList& list,
                      const RstColorType* color_type);
    ~RstTransformColor() override;

    using RstRoot::end;
    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override;

    ColorTransformer* transformer() const { return transformer_; }

    // Commit of a create over a derived node: like rst_create_end, and a node
    // whose chain could not be built (it has no input) is deleted, so that
    // the failed create leaves nothing behind.
    template <class T> static T* create_end(T* node, RstInputGuard& guard) {
        if (node && !node->input()) {
            delete node;
            return nullptr;
        }
        return rst_create_end(node, guard);
    }

private:
    int input_pixel_bits_ = 0;
    int output_pixel_bits_ = 0;
    int output_line_bytes_ = 0;
    uint8_t* line_buffer_ = nullptr;
    int line_buffer_bytes_ = 0;
    ColorTransformer* transformer_ = nullptr;
    const RstColorType* color_type_ = nullptr;
};
