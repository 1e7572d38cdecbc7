// Building node chains inside a create: a holder of the chain's top that ends
// what was built when the create gives up, and splitters handed out as
// readers. On success every node belongs to the node made over it, so the
// holders let go; on failure they end the chain, and an input the create was
// given goes back to its caller through the create's RstInputGuard.
#pragma once

#include <initializer_list>

#include "imaging/core/node.h"

class RstDivide;

// `next`, made over the chain `top` holds: the holder moves on to it (the
// node below is now its input). A create that returns its input leaves the
// holder as it is. False, the holder unchanged, when no node came (its
// create has reported).
inline bool rst_chain_onto(RstNodePtr& top, RstRoot* next) {
    if (!next) {
        return false;
    }
    if (next != top.get()) {
        top.release();
        top.reset(next);
    }
    return true;
}

// A splitter (RstDivide::create with `mode` and `n`) over the node `input`
// holds, and a new reader of it in every holder of `readers`. The splitter
// lives while one of its readers does; it is returned for more readers. On
// success `input` is empty. Null when the splitter or a reader was not made
// (their creates report): `input` still holds the input when no splitter
// came; otherwise the readers made so far end the splitter, and the input
// with it, when their holders let go.
RstDivide* rst_split(RstNodePtr& input, int mode, int n,
                     std::initializer_list<RstNodePtr*> readers);
// One more reader of a splitter into `reader`; false after a report.
bool rst_split_reader(RstDivide* splitter, RstNodePtr& reader);
