// The growing end of a chain of nodes built over a base the caller keeps.
// Until it is released, the nodes added are ended with it; a create that
// returns its input unchanged adds nothing. Callers that must survive a
// failure of the chain put an RstInputGuard over the base first.
#pragma once

#include "imaging/core/node.h"

class RstChainTop {
public:
    explicit RstChainTop(RstRoot* base) : current_(base) {}
    RstChainTop(const RstChainTop&) = delete;
    RstChainTop& operator=(const RstChainTop&) = delete;

    RstRoot* get() const { return current_; }

    // False for a null node (its create has reported); the chain stays as it
    // was.
    bool push(RstRoot* next) {
        if (!next) {
            return false;
        }
        if (next != current_) {
            // The node below is now linked to `next`, which owns it.
            held_.release();
            held_.reset(next);
            current_ = next;
        }
        return true;
    }

    // The top of the chain, no longer ended with this object.
    RstRoot* release() {
        held_.release();
        return current_;
    }

private:
    RstRoot* current_;
    RstNodePtr held_;
};
