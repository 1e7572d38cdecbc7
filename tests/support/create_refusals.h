// Tables of creates and what each must refuse: a missing input, a node that
// delivers no lines and, where the create checks its own arguments, a bad
// argument, each with one RST_E_INVALID report of the create's own text and
// the refused node left to its caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/node.h"

namespace kv::test {

// A node with a header (8-bit gray, 8 x 4) and no lines; tells when it is
// deleted.
class HeaderOnlyNode : public RstRoot {
public:
    explicit HeaderOnlyNode(bool* deleted) : deleted_(deleted) {}
    ~HeaderOnlyNode() override { *deleted_ = true; }
    void header(RstHeader& header) const override;

private:
    bool* deleted_;
};

// One create of a table: the text it reports, the create over the given
// input (every input of a create over several) with good other arguments,
// and, for a create that checks its arguments with its input, the create over
// the given reader with one bad argument.
struct CreateRefusal {
    std::string text;
    std::function<RstRoot*(RstRoot*)> create;
    std::function<RstRoot*(RstRoot*)> bad_argument = nullptr;
};

// Runs each row over a null input, a HeaderOnlyNode and (bad_argument) an
// 8-bit gray reader of 8 x 4: the create answers null after exactly one
// report, RST_E_INVALID with the row's text, and the node given is not
// deleted, so that its caller still ends it.
void expect_refusals(const std::vector<CreateRefusal>& rows);

} // namespace kv::test
