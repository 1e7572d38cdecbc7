// The page writer of mixed-raster-content pages: every object of an MRC
// canvas becomes an image, a masked image or a masked colour of one page of
// the library's own PDF document manager. Raw layers are reduced by the
// option's divisor and coded (bilevel layers MMR, others JPEG); coded ones
// go in as they are.
//
// The linearising rewrite hands it the pages of a document already written:
// with the rewrite flag set, every object's data passes as it was read, at
// full size, so that the page keeps the bytes the first pass measured.
#pragma once

#include <cstdint>

#include "imaging/mrc/write_mrc.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "imaging/pdf/write_pdf_option.h"

class RstWritePDFMRC : public RstWriteMRC {
public:
    // Takes over the canvas and the thumbnail input, also when it fails.
    // Null after a report "RstWritePDFMRC::create": -2 for a missing canvas,
    // manager or option, a rotation that is not a multiple of 90, a
    // resolution or divisor of 0, or a canvas smaller than the divisor; -3
    // for a canvas with objects given to the linearising first pass, which
    // takes single-image pages only. A page of a document to be signed goes
    // to the format library's MRC page writer, without the thumbnail, so the
    // node is an RstWritePDFMRC only for the library's own managers.
    static RstWrite* create(RstMRCCanvas* canvas, RstWritePDFManager* manager, RstRoot* thumbnail,
                            const RstWritePDFKuqOption* option);

    // The page is a page of an existing document being written again: the
    // divisor is 1 and every object's data goes in unchanged.
    void set_rewrite(bool rewrite) { rewrite_ = rewrite; }
    bool rewrite() const { return rewrite_; }

    // The canvas's size, 8 bits, one sample for a gray background and three
    // otherwise, coded as JPEG.
    void header(RstHeader& header) const override;
    // Writes the whole page at the first call; the bytes the output storage
    // grew by, then 0. 0 also when the page failed (status() tells why; the
    // manager drops the page).
    int write() override;

    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedColor& object) override;

    const RstWritePDFKuqOption& option() const { return option_; }

private:
    RstWritePDFMRC(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                   const RstWritePDFKuqOption& option)
        : RstWriteMRC(canvas), manager_(manager), option_(option) {}
    int divisor() const { return rewrite_ ? 1 : option_.jpeg.divisor; }
    // An image layer as the page takes it (reader taken over); null after a
    // report.
    RstRoot* prepared_image(RstRoot* image);
    RstRoot* prepared_mask(RstRoot* mask);
    // The header the page's objects are written under: the node's, with the
    // colormap of a rewritten page's image.
    RstHeader page_header() const;

    RstWritePDFManager* manager_;
    RstNodePtr thumbnail_;
    bool written_ = false;
    bool rewrite_ = false;
    RstWritePDFKuqOption option_;
};
