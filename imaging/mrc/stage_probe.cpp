/*
 * Wraps a node in a pass-through reader that reports the lines read and skipped to the probe
 * installed on the thread that builds the node.
 */
#include "imaging/mrc/stage_probe.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_decorator.h"

namespace {

// Looked up only while a node is built: a counter keeps the probe it was made with, so that probe
// must outlive it even after a replacement.
thread_local RstStageProbe* probe_ = nullptr;

class RstStageCounter : public RstReadDecorator {
public:
    RstStageCounter(RstRoot* input, RstStageProbe* probe, const char* stage)
        : RstReadDecorator(input), probe_(probe), stage_(stage) {}

    int read(uint8_t* line) override {
        const int n = input_reader()->read(line);
        if (n > 0) {
            probe_->count(stage_, 1, false);
        }
        return n;
    }
    uint32_t skip(uint32_t n) override {
        const uint32_t done = input_reader()->skip(n);
        // Counts what the input reports as skipped, not the n asked for.
        if (done > 0) {
            probe_->count(stage_, done, true);
        }
        return done;
    }

private:
    RstStageProbe* probe_;
    const char* stage_;
};

} // namespace

RstStageProbe* rst_replace_stage_probe(RstStageProbe* probe) {
    RstStageProbe* previous = probe_;
    probe_ = probe;
    return previous;
}

RstRoot* rst_probe_stage(RstRoot* node, const char* stage) {
    if (!probe_ || !node) {
        return node;
    }
    RstInputGuard guard(node);
    if (!rst_require_reader(node, "rst_probe_stage()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstStageCounter(node, probe_, stage), guard);
}
