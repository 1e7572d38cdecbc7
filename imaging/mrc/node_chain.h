// Building node chains inside a create: a holder of the chain's top that ends
// what was built when the create gives up, and splitters handed out as
// readers. On success every node belongs to the node made over it, so the
// holders let go; on failure they end the chain, and an input the create was
// given goes back to its caller through the create's RstInputGuard.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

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

// The node `Op` makes of the two chains `base` and `overlay` hold, in that
// order (at offset 0, 0 for the operations that take one): `base` moves on
// to it and `overlay` lets go. False, both holders unchanged, when no node
// came (its create has reported).
template <class Op> bool rst_combine(RstNodePtr& base, RstNodePtr& overlay) {
    RstRoot* both = nullptr;
    if constexpr (requires { Op::create(std::vector<RstRoot*>{}, 0, 0); }) {
        both = Op::create({base.get(), overlay.get()}, 0, 0);
    } else {
        both = Op::create({base.get(), overlay.get()});
    }
    if (!both) {
        return false;
    }
    base.release();
    overlay.release();
    base.reset(both);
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

// Nodes a create has made and not yet handed on, such as the strips of a
// page: each still held is ended when the holder goes.
class RstNodesHeld {
public:
    RstNodesHeld() = default;
    explicit RstNodesHeld(std::vector<RstRoot*> nodes) : nodes_(std::move(nodes)) {}
    RstNodesHeld(const RstNodesHeld&) = delete;
    RstNodesHeld& operator=(const RstNodesHeld&) = delete;
    ~RstNodesHeld() {
        for (RstRoot* node : nodes_) {
            if (node) {
                node->end();
            }
        }
    }

    size_t size() const { return nodes_.size(); }
    RstRoot* operator[](size_t i) const { return nodes_[i]; }
    // Node i no longer held (a create took it over, or it is handed on).
    RstRoot* take(size_t i) { return std::exchange(nodes_[i], nullptr); }
    void push_back(RstRoot* node) { nodes_.push_back(node); }
    std::vector<RstRoot*> release() { return std::exchange(nodes_, {}); }
    // The nodes, still held.
    const std::vector<RstRoot*>& view() const { return nodes_; }
    void swap(RstNodesHeld& other) { nodes_.swap(other.nodes_); }

private:
    std::vector<RstRoot*> nodes_;
};
