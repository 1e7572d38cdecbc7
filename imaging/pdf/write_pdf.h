// The page writer node of PDF documents: writes one raster as the single
// image of one page through a document manager. Its create writes the page's
// objects up to the start of the image stream; write moves the image bytes
// into the file; end closes the image stream.
#pragma once

#include <cstdint>

#include "imaging/core/node.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "imaging/pdf/write_pdf_option.h"

class RstWritePDF : public RstWrite {
public:
    // Null after a report: -2 for a missing input or manager, a bad option or
    // a combination of image and coding the page cannot take, -3 for an
    // image it cannot write. A page refused here leaves the document as it
    // was.
    static RstWrite* create(RstRoot* input, RstWritePDFManager* manager,
                            const RstWritePDFOption* option);
    // A JPEG-coded thumbnail of `reader` (which it takes over), rotated by
    // `rotation`; null after a report, or without one when this build cannot
    // scale images.
    static RstRoot* make_thumbnail(RstRoot* reader, uint32_t rotation);

    using RstRoot::end;
    void end(RstRoot* other) override;
    ~RstWritePDF() override;
    bool initiate() override;
    int write() override;

    const RstWritePDFOption& option() const { return option_; }

private:
    RstWritePDF(RstRoot* input, RstWritePDFManager* manager, const RstWritePDFOption& option,
                bool code_input);
    void end_page();

    RstNodePtr inner_;
    bool code_input_;
    bool page_begun_ = false;
    bool page_ended_ = false;
    bool failed_ = false;
    // Raw pages: the bytes the image must have, and those written.
    int64_t expected_bytes_ = -1;
    int64_t written_bytes_ = 0;
    RstWritePDFOption option_;
    RstWritePDFManager* manager_;
};
