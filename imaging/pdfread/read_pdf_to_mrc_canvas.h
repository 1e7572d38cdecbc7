// One page of a PDF file as an MRC canvas. The page is interpreted into its
// node list, rewritten into an IMT record stream in memory (geometry in
// pixels of a reference image, relative to the images' bounding box), and
// the IMT canvas reader builds the canvas from that stream, reading the
// objects' data straight from the PDF file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/storage.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdfread/rst_object_maker.h"

class RstReadPDFToMRCCanvasImpl : public RstObjectMaker<RstMRCCanvas*> {
public:
    // The maker of page `page` (from 1) of the PDF in `storage`, initiated,
    // or null: -2 "RstReadPDFToMRCCanvasImpl::create()" for a null storage
    // or page 0. Failures of the page are reported with
    // "RstReadPDFToMRCCanvasImpl::initiate()": -13 a broken structure, -50
    // unsupported content, -206 a page beyond the count, -105 no IMT header,
    // -3 no image object or an image the canvas cannot box, 0 any other
    // reader failure. The storage must outlive the maker and its canvas.
    static RstReadPDFToMRCCanvasImpl* create(InputStorage* storage, int page);

    ~RstReadPDFToMRCCanvasImpl() override;
    bool initiate() override;
    // The first call gives the canvas (the caller owns it); a second reports
    // 0 "RstReadPDFToMRCCanvasImpl::make()" and gives null.
    RstMRCCanvas* make() override;

    // The page's IMT record stream, from its start; null before initiate.
    ByteArrayInputStorage* imt_storage() const { return imt_storage_.get(); }
    int32_t rotate() const { return rotate_; }
    int32_t page_width() const { return page_width_; }
    int32_t page_height() const { return page_height_; }
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }

private:
    RstReadPDFToMRCCanvasImpl(InputStorage* storage, uint32_t page) : pdf_(storage), page_(page) {}
    // Closes the reader, reports the status and answers whether it was a
    // success (above 0).
    bool fail(int status);
    void close_reader();

    InputStorage* pdf_;
    uint32_t page_;
    int32_t rotate_ = 0;
    int32_t page_width_ = 0;
    int32_t page_height_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    bool reader_open_ = false;
    uint32_t made_ = 0;
    std::vector<uint8_t> stream_;
    std::unique_ptr<ByteArrayInputStorage> imt_storage_;
};

class RstReadPDFToMRCCanvas {
public:
    // The canvas of page `page` (from 1), owned by the caller, or null: -2
    // "RstReadPDFToMRCCanvas::create()" for a null storage or page 0, else
    // the maker's and the IMT canvas reader's reports.
    static RstMRCCanvas* create(InputStorage* storage, int page);
};
