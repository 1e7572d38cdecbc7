// Counting what the stages of the page segmentation deliver. The stages read
// each other through splitters that keep few lines, so a stage read out of
// step is asked for its lines again; a probe shows how often. Nothing is
// counted, and no node is added, unless a probe is installed.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

class RstStageProbe {
public:
    virtual ~RstStageProbe() = default;
    // One delivered line (`skipped` false) or `lines` skipped lines of the
    // stage named `stage`.
    virtual void count(const char* stage, uint32_t lines, bool skipped) = 0;
};

// Installs a probe for the calling thread's pipelines (null removes it) and
// returns the previous one; the caller keeps ownership of both.
RstStageProbe* rst_replace_stage_probe(RstStageProbe* probe);

// `node` itself while no probe is installed; else a reader that passes the
// node's lines through and counts them under `stage` (a text that outlives
// the pipeline). Null after a report, `node` then still the caller's.
RstRoot* rst_probe_stage(RstRoot* node, const char* stage);
