// Nodes over several inputs, and the node that presents its input's lines
// under another header.
#pragma once

#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/read_decorator.h"

// Base of nodes that read several inputs, linked in the order given.
class RstCompose : public RstRead {
public:
    explicit RstCompose(const std::vector<RstRoot*>& inputs) {
        for (RstRoot* input : inputs) {
            add_input(input);
        }
    }
    // Input i as a reader.
    RstRead* input_reader(size_t i) const {
        return i < inputs().size() ? dynamic_cast<RstRead*>(inputs()[i]) : nullptr;
    }
};

class RstReinterpret : public RstReadDecorator {
public:
    // The input's height and raw line size must equal the header's; else -2.
    static RstReinterpret* create(RstRoot* input, const RstHeader& header);

    void header(RstHeader& header) const override { header = header_; }

private:
    RstReinterpret(RstRoot* input, const RstHeader& header)
        : RstReadDecorator(input), header_(header) {}

    RstHeader header_;
};
