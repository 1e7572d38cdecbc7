// The PDF file as an image format: the private header of a page (its raster,
// resolution, image objects, thumbnail and the document's information
// texts), the chain of the following pages' headers, and a reader of a
// page's coded thumbnail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/pdfread/pdf_info_header.h"

// The document information every page header of one document shares.
struct RstPDFDocumentInfo : RstPDFInfoHeader {
    int32_t page_count = 0;
    std::string ModDate;
    std::string CreationDate;
};

class RstReadPDFHeader : public RstPrivateHeader {
public:
    RstReadPDFHeader(InputStorage* storage, int32_t page) : storage_(storage), page_(page) {}
    // Closes a reader a failure left open for this header, and releases the
    // headers after it.
    ~RstReadPDFHeader() override;
    RstReadPDFHeader(const RstReadPDFHeader&) = delete;
    RstReadPDFHeader& operator=(const RstReadPDFHeader&) = delete;

    // Reads the document (unless the header shares one already) and the
    // page. False when there is no header to give: -12 not a PDF, -13 a
    // broken structure, or a failure reported; true with status() telling
    // the page: 1, -50 unsupported content, -3 no image object, -105 no IMT
    // header, -13 a broken page.
    bool initialize();
    // The header of the following page (made once, owned by this one), or
    // null after the last page or when that page gave no header.
    RstReadPDFHeader* next();

    const RstHeader& header() const { return raster_; }
    const RstPDFDocumentInfo* document_info() const { return info_.get(); }
    int32_t page() const { return page_; }
    int32_t rotate() const { return rotate_; }
    int32_t x_resolution() const { return x_resolution_; }
    int32_t y_resolution() const { return y_resolution_; }
    int32_t object_count() const { return object_count_; }
    bool has_thumbnail() const { return has_thumbnail_; }
    // The thumbnail's raster, null without one.
    const RstHeader* thumbnail_header() const { return thumbnail_.get(); }
    int32_t page_width() const { return page_width_; }
    int32_t page_height() const { return page_height_; }
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }
    int32_t status() const { return status_; }

private:
    bool read_document();
    bool read_page();
    void close_reader();

    InputStorage* storage_;
    int32_t page_;
    int32_t rotate_ = 0;
    int32_t x_resolution_ = 0;
    int32_t y_resolution_ = 0;
    int32_t object_count_ = 0;
    bool has_thumbnail_ = false;
    int32_t page_width_ = 0;
    int32_t page_height_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    bool reader_open_ = false;
    std::unique_ptr<RstReadPDFHeader> next_;
    int32_t status_ = 1;
    RstHeader raster_;
    RstCountedPtr<RstPDFDocumentInfo> info_;
    std::unique_ptr<RstHeader> thumbnail_;
};

class RstReadPDF {
public:
    // The header of `page` (from 1; 0 gives page 1 with the headers of all
    // pages after it chained through next()), released by the caller with
    // RstPrivateHeader::release, or null: -2 "RstReadPDF::private_header()"
    // for a null or failed storage, -1 without memory, and the failures of
    // RstReadPDFHeader::initialize. The storage (a file or memory) must
    // outlive the header.
    static RstPrivateHeader* private_header(InputStorage* storage, int page);
};

class RstReadPDFThumbnailCode {
public:
    // A reader of the coded thumbnail of `page` (from 1), reading its data
    // from `storage`, which must outlive it; null after a report (-2
    // "RstReadPDFThumbnailCode::create()" for a null or failed storage or
    // page 0) or for a page without a thumbnail.
    static RstRoot* create(InputStorage* storage, int page);
};
