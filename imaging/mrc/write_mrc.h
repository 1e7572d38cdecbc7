// The base of the writers that own an MRC canvas: a writer node without
// inputs that is also the visitor of the canvas's objects. A derived writer's
// write walks the objects in drawing order and lets each accept the writer.
#pragma once

#include "imaging/core/node.h"
#include "imaging/mrc/mrc_canvas.h"

class RstWriteMRC : public RstWrite, public RstMRCCanvas::ObjectVisitor {
public:
    // Deletes the canvas; the writer may be deleted through either base.
    ~RstWriteMRC() override;
    bool initiate() override { return true; }

    // The canvas, owned from construction on.
    RstMRCCanvas* canvas = nullptr;

protected:
    // Takes `canvas` over (null for none).
    explicit RstWriteMRC(RstMRCCanvas* canvas) : canvas(canvas) {}
};
