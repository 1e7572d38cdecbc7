// The mixed-raster page writer of signed PDF documents: the canvas is
// prepared for JPEG images and MMR masks, written as an IMS stream and handed
// to the format library's document manager, whose converter makes an image
// of each object. The stream lies in memory, or, when the document's
// temporary-file flag asks for it, in a file of the manager's private folder
// that goes with the node.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "imaging/pdf/write_pdf_option.h"

class RstWritePDFMRCFmt : public RstWrite {
public:
    // Takes the canvas over whatever the answer. Null after a report: -2 no
    // canvas, no manager of signed documents, no option, a rotation that is
    // not a multiple of 90 or resolution 0.
    static RstWrite* create(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                            const RstWritePDFKuqOption* option);
    // -2 "RstWritePDFMRCFmt::verify_condition()" for a rotation that is not a
    // multiple of 90 or resolution 0.
    static bool verify_condition(const RstWritePDFKuqOption& option);
    ~RstWritePDFMRCFmt() override;

    // The canvas's size, 8 bits and its channels once the stream is made.
    void header(RstHeader& header) const override;
    // Starts the page and makes the IMS stream, which becomes the input.
    bool initiate() override;
    // As RstWritePDFFmt: the stream's bytes consumed, then the page's end.
    int write() override;

    int state() const { return state_; }
    // The stream's file, empty when it lies in memory.
    const std::string& ims_path() const { return ims_path_; }

private:
    RstWritePDFMRCFmt(RstMRCCanvas* canvas, RstWritePDFFmtManager* manager,
                      const RstWritePDFKuqOption& option);
    // The storage the stream is written into; false after reporting -1.
    bool create_ims_storage();

    std::unique_ptr<RstMRCCanvas> canvas_;
    int state_ = 0;
    std::unique_ptr<OutputStorage> ims_;
    std::unique_ptr<InputStorage> ims_input_;
    std::string ims_path_;
    RstHeader header_;
    RstWritePDFKuqOption option_;
    RstWritePDFFmtManager* manager_;
};
