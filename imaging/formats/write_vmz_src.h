// The page source of a Vmz document: a writer that codes one input raster
// (MMR or MH for bilevel pages, JPEG 4:2:2 for gray and colour) and builds
// its 12.5 dpi thumbnail, and hands both to the document manager.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"
#include "imaging/formats/write_vmz_src_param.h"

class RstWriteVMZManager;

class RstWriteVMZSRC : public RstWrite {
public:
    // Coded JPEG pages above this are still written, then reported (-17).
    static constexpr int64_t kMaxJpegBytes = 52428800;

    enum Step { NEW = 0, THUMB_WRITTEN = 1, STARTED = 2, IMAGE_WRITTEN = 3, FINISHED = 4 };

    // The page chains over `input`, not yet initiated: -2 for a missing
    // input or manager, a failed storage or an invalid p; -3 for an input the
    // document cannot carry.
    static RstWriteVMZSRC* create(RstRoot* input, RstWriteVMZManager* manager,
                                  const RstWriteVMZSRCParam& p);
    ~RstWriteVMZSRC() override;

    void header(RstHeader& header) const override { header = source_; }
    bool initiate() override;
    int write() override;

    int step() const { return step_; }
    bool has_thumbnail() const { return thumb_.get() != nullptr; }

    // The thumbnail's size for an input of w × h pixels: 0 on an axis where
    // the page gets none.
    static int thumb_width(int width, const RstWriteVMZSRCParam& p);
    static int thumb_height(int height, const RstWriteVMZSRCParam& p);

private:
    RstWriteVMZSRC(RstRoot* image, RstRoot* thumb, RstWriteVMZManager* manager,
                   const RstWriteVMZSRCParam& p, const RstHeader& source);

    RstNodePtr thumb_;
    int step_ = NEW;
    RstWriteVMZSRCParam p_;
    RstHeader source_;
    RstWriteVMZManager* manager_;
};

// The page source over `input`, initiated (the page started in the
// manager), or null with the input left to the caller.
RstWriteVMZSRC* rst_write_vmz_src_create(RstRoot* input, RstWriteVMZManager* manager,
                                         const RstWriteVMZSRCParam& p);
