// Fixtures of the mixed-raster PDF page tests: the golden canvas and its
// rasters, and pages written through the document manager in the order the
// MRC page writer calls it (page object, thumbnail, contents, each object's
// images reduced and JPEG-coded, masks MMR-coded or raw, page end).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "tests/support/raster_rig.h"

namespace pdf_test {

// The rasters of the golden page, made once: a 1700 x 2200 RGB picture, a
// 1000 x 200 stencil of marks, a 400 x 300 RGB image and its 400 x 300 mask
// of marks in whole 2 x 2 blocks (a renderer meets the mask at the image's
// resolution, which the page writer halves); 1 = ink in both masks, reversed
// gray.
struct MrcRasters {
    Page picture;
    kv::test::Raster stencil;
    Page image;
    kv::test::Raster image_mask;
};
const MrcRasters& mrc_rasters();

// The golden canvas, 1700 x 2200 on white: the picture over the whole page,
// gray 0 through the stencil at (100, 200)-(1099, 399), the image through its
// mask at (1000, 1000)-(1399, 1299); `masked_first` puts the masked image
// first and the picture after it.
std::unique_ptr<RstMRCCanvas> golden_canvas(bool masked_first = false);

enum class MaskCoding { mmr, raw };

struct MrcPageOptions {
    int resolution = 200;
    uint32_t reduction = 2;
    MaskCoding masks = MaskCoding::mmr;
    bool thumbnail = false;
    int32_t left = 0, top = 0, media_width = 0, media_height = 0;
};

// One canvas page through the manager. The status code of the first failure
// reported (the default observer throws); 1 when the page was written and
// ended. A failed page is marked failed in the manager, as its writer does.
int write_mrc_page(RstWritePDFManager* manager, RstMRCCanvas& canvas,
                   const MrcPageOptions& options = {});

// A document of the canvases, each with the options, into `storage`; the
// manager's release status.
int write_mrc_document(OutputStorage* storage, const std::vector<RstMRCCanvas*>& canvases,
                       const MrcPageOptions& options = {});
// The golden page alone, as a file's bytes.
std::string golden_mrc_document(const MrcPageOptions& options = {});

} // namespace pdf_test
