// An output storage whose seeks fail once a budget is spent: how tests reach
// the paths where a writer cannot go back to patch what it wrote.
#pragma once

#include "imaging/core/stream_decorator.h"

class SeekFailingStorage : public StreamDecorator<OutputStorage> {
public:
    explicit SeekFailingStorage(OutputStorage* link) : StreamDecorator(link) {}
    int seek_from_begin(int n) override {
        if (seeks_left-- <= 0) {
            return 0;
        }
        return link_->seek_from_begin(n);
    }
    int seeks_left = 1 << 30;
};
