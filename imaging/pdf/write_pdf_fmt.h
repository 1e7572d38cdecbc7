// The page writer of signed PDF documents: one raster as one page through
// the format library's document manager. The raster is coded first (MH or
// MMR for bilevel pages, JPEG for gray and colour ones; coded input of those
// kinds passes as it is), since the library takes coded images only.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "imaging/pdf/write_pdf_option.h"

class RstWritePDFFmt : public RstWrite {
public:
    // Null after a report: -2 no input, no manager of signed documents or an
    // option the page cannot take, -3 an image the library cannot hold.
    static RstWrite* create(RstRoot* input, RstWritePDFManager* manager,
                            const RstWritePDFOption* option);
    // -2 resolution 0, a kind that does not suit the image or a rotation
    // that is not a multiple of 90; -3 a size or an image the library takes
    // no page of. Reported with "RstWritePDFFmt::verify_condition()".
    static bool verify_condition(const RstHeader& header, const RstWritePDFOption& option);

    bool initiate() override;
    // The page's input bytes the library consumed at the first call, 0 once
    // the page is ended or failed.
    int write() override;

    // 0 new, 2 page started, 1 page data given, 3 done.
    int state() const { return state_; }

private:
    RstWritePDFFmt(RstRoot* input, RstWritePDFFmtManager* manager, const RstWritePDFOption& option);

    int state_ = 0;
    RstWritePDFFmtManager* manager_;
    RstWritePDFOption option_;
};
