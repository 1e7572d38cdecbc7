// The create protocol: every create function holds its inputs with an
// RstInputGuard, checks them (rst_require_reader for a create over lines) and
// its arguments, builds the node and commits with rst_create_end. A failed
// create leaves its inputs intact and in its caller's hands.
#pragma once

#include <initializer_list>
#include <vector>

#include "imaging/core/node.h"

class RstInputGuard {
public:
    explicit RstInputGuard(RstRoot* a);
    RstInputGuard(RstRoot* a, RstRoot* b);
    RstInputGuard(RstRoot* a, RstRoot* b, RstRoot* c);
    RstInputGuard(RstRoot* a, RstRoot* b, RstRoot* c, RstRoot* d);
    explicit RstInputGuard(const std::vector<RstRoot*>& inputs);
    RstInputGuard(const RstInputGuard&) = delete;
    RstInputGuard& operator=(const RstInputGuard&) = delete;
    // Armed: releases the inputs (the create failed). Disarmed: drops the holds.
    ~RstInputGuard();

    void disarm() { armed_ = false; }
    bool armed() const { return armed_; }

private:
    void take();

    bool armed_ = true;
    std::vector<RstRoot*> inputs_;
};

// True when the node delivers lines (an RstRead), what a create over lines
// asks of each input; null is none.
bool rst_is_reader(const RstRoot* node);

// The first check of a create over lines: its input delivers lines and the
// create's own argument checks passed (`arguments_ok`). Otherwise reports
// RST_E_INVALID with the create's text and answers false; the create then
// returns its failure value, and the RstInputGuard made before the check
// hands the input back to its caller.
bool rst_require_reader(RstRoot* input, const char* where, bool arguments_ok = true);
// The same for a create over several inputs: every one delivers lines.
bool rst_require_readers(std::initializer_list<RstRoot*> inputs, const char* where,
                         bool arguments_ok = true);
bool rst_require_readers(const std::vector<RstRoot*>& inputs, const char* where,
                         bool arguments_ok = true);

// Initiates a node once; later calls answer true without calling initiate().
bool rst_initiate_once(RstRoot* node);

// Commit of a create with inputs: null node -> -1 "rst_create_end()"; a node
// whose initiate fails -> null and the guard stays armed.
RstRoot* rst_create_end(RstRoot* node, RstInputGuard& guard);

template <class T> T* rst_create_end(T* node, RstInputGuard& guard) {
    return rst_create_end(static_cast<RstRoot*>(node), guard) ? node : nullptr;
}

// Commit of a node without inputs (readers over storages): on success the
// node leaves the holder; on failure the holder keeps (and later ends) it.
RstRoot* rst_create_end(RstNodePtr& holder);

template <class T> T* rst_create_end(RstNodePtr& holder) {
    return static_cast<T*>(rst_create_end(holder));
}

template <class T> T* rst_create_end(RstNodePtr& holder, RstInputGuard& guard) {
    T* node = static_cast<T*>(holder.get());
    if (!rst_create_end(static_cast<RstRoot*>(node), guard)) {
        return nullptr;
    }
    holder.release();
    return node;
}

// The result of a create that yields several nodes.
struct RstNodeList {
    int word = 0;
    std::vector<RstRoot*> nodes;
};

// Commit of a create that yields several nodes; no initiation happens here.
void rst_take_inputs(RstNodeList& result, const RstNodeList& built, RstInputGuard& guard);
