// Mixed-raster-content TIFF pages: the 1-bit mask in the page IFD, and the
// background and foreground layers cut into stripes that lie in IFDs of their
// own, reached through the page's SubIFDs (background first) and chained by
// their next-IFD fields. Per mask strip the file holds the stripe IFDs, the
// mask strip, then the stripes' data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/tiff/write_tiff.h"

// The layers of a colour page (ITU Lab lines) for an MRC mode: mode 0 gives
// [mask, background, foreground], mode 1 [mask, foreground], mode 2 [mask,
// background]. The mask is 1-bit, 1 where there is ink; the images report
// the page's header. `rows_per_strip` is the page's, for a split that works
// strip by strip. An empty vector after a report, the input then still the
// caller's.
using RstTIFFMRCLayerSplit = std::vector<RstRoot*> (*)(int mode, RstRoot* input,
                                                       uint32_t rows_per_strip);
// The split the MRC writer uses: the segmentation's layer splits
// (RstMakeMRC3Layers::create_white_bg for mode 0, RstMakeMRC2LayersFore and
// RstMakeMRC2LayersBack for modes 1 and 2) unless another is installed. With
// none (null installed) a page reports -5 "RstEncodeAndWriteTIFFMRC::
// create_option_and_layers() - no layer split." and gives nothing.
RstTIFFMRCLayerSplit rst_tiff_mrc_layer_split();
// Installs another split (null: none) and returns the one before; tests
// install one whose layers they know.
RstTIFFMRCLayerSplit rst_tiff_set_mrc_layer_split(RstTIFFMRCLayerSplit split);

// One stripe of a layer: its reader and the option its page writer takes.
struct RstTIFFMRCStripe {
    RstNodePtr reader;
    RstWriteTIFFOption option;
};

// What the MRC page writer keeps beside the mask's strip cycle.
class RstWriteTIFFMRC {
public:
    // 8-bit three-sample raw lines and an MRC page option (not tiled): the
    // page is converted to ITU Lab and written by RstEncodeAndWriteTIFFMRC.
    // -2 "RstWriteTIFFMRC::create()" without input or manager, or for a
    // tiled option; -3 "RstWriteTIFFMRC::create()." for other lines.
    static RstWrite* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFMRCOption* option);
    // The stripe records of a layer: each stripe (scaled by `scale` when it
    // is not 1, by nearest neighbour) with a child option at the parent's
    // resolution times `scale`, YPosition the rows above it over the
    // parent's YResolution, and ImageLayer (layer, i + 1). Takes the stripes
    // over; false after a report (the stripes are then ended).
    static bool create_children_vector(std::vector<RstRoot*>& stripes, double scale,
                                       const RstWriteTIFFHeader& parent,
                                       const RstCodingOption* coding, uint32_t layer,
                                       std::vector<RstTIFFMRCStripe>& records);

protected:
    int32_t next_background_ = 0;
    int32_t next_foreground_ = 0;
    std::vector<RstTIFFMRCStripe> foreground_;
    std::vector<RstTIFFMRCStripe> background_;
    RstWrite* background_writer_ = nullptr;
    RstWrite* foreground_writer_ = nullptr;
    std::unique_ptr<RstWriteTIFFChildMultiPageManager> foreground_manager_;
    std::unique_ptr<RstWriteTIFFChildMultiPageManager> background_manager_;
};

class RstEncodeAndWriteTIFFMRC : public RstWriteTIFFBridge, public RstWriteTIFFMRC {
public:
    // ITU Lab lines, and an MRC option (none: the default MRC option) whose
    // X and Y resolutions are equal (-2 with the resolution text) and whose
    // mask Compression is 1, 3, 4 or 9 (status 0 with the invalid-compression
    // text). Every refusal comes before anything is written.
    static RstEncodeAndWriteTIFFMRC* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                            const RstWriteTIFFMRCOption* option);
    ~RstEncodeAndWriteTIFFMRC() override;

    void header(RstHeader& h) const override { h = page_raster_; }
    bool initiate() override;
    bool next_part() override;

protected:
    RstWrite* make_part_writer(RstRoot* piece) override;

private:
    RstEncodeAndWriteTIFFMRC(RstRoot* mask, RstWriteTIFFMultiPageManager* manager,
                             const RstWriteTIFFOption& option, const RstHeader& fields)
        : RstWriteTIFFBridge(mask, manager, option, &fields) {}
    // Splits the page and completes the option; false after a report.
    static bool create_option_and_layers(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                         RstWriteTIFFMRCOption& option, RstRoot*& mask,
                                         std::vector<RstTIFFMRCStripe>& background,
                                         std::vector<RstTIFFMRCStripe>& foreground);
    // Drives the stripe writer of the strip before to its end; false when it
    // failed.
    bool finish_stripe(RstWrite*& writer);
    // The page writer of the next stripe, its IFD written; false after a
    // report.
    bool start_stripe(std::vector<RstTIFFMRCStripe>& stripes, int32_t& next,
                      RstWriteTIFFChildMultiPageManager* manager, RstWrite*& writer);
    void end_stripe_writers();
};
