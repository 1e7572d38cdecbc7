// The create protocol: every create function holds its inputs with an
// RstInputGuard, checks, builds the node and commits with rst_create_end.
// A failed create leaves its inputs intact and in its caller's hands.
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
