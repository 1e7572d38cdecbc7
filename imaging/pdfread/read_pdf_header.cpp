/*
 * Builds the header of one PDF page in two passes. read_document() opens the shared reader module,
 * copies the version, page count and texts into info_ and closes the module again. read_page()
 * then has RstReadPDFToMRCCanvasImpl interpret the page into an IMT stream in memory and derives
 * raster, object count and thumbnail from its records. initialize() holds the module's mutex over
 * both passes while the maker, close_reader() and the headers of following pages lock it again, so
 * the code relies on a mutex one thread can take repeatedly. Page headers of one document share
 * info_, which lets later pages skip the first pass.
 */
#include "imaging/pdfread/read_pdf_header.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_imt_thumb.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/pdfread/pdf_info_text.h"
#include "imaging/pdfread/pdf_reader.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"

namespace {

constexpr const char* kInitialize = "RstReadPDFHeader::initialize()";
constexpr int kPageBeyondCount = -206;
// Kept in status_ by initialize() instead of being reported: the caller still gets a header, one
// that tells why the page has no raster.
constexpr int kNoImtHeader = -105;

// A null pointer gives an empty string and the length is then ignored.
std::string text_of(const uint8_t* bytes, int32_t length) {
    return bytes ? pdf_info_text(bytes, size_t(length)) : std::string();
}

// Whether the record's raster counts among the page's image objects and
// shapes the page's raster header.
bool shapes_raster(int32_t type) {
    // Masks are left out: read_page() counts them as objects, but beside other objects they do not
    // touch bits, samples or colour type.
    return type == RST_IMS_IMAGE || type == RST_IMS_MASKED_COLOR || type == RST_IMS_BILEVEL_IMAGE;
}

} // namespace

RstReadPDFHeader::~RstReadPDFHeader() {
    close_reader();
}

// The flag makes repeated calls harmless and keeps a header from closing a module it did not open.
// The lock is taken here because the destructor also calls this, outside initialize().
void RstReadPDFHeader::close_reader() {
    if (reader_open_) {
        RstHandle& mutex = pdf_reader_mutex();
        mutex.lock();
        RstMutexLock unlock(mutex);
        pdf_reader_close();
        reader_open_ = false;
    }
}

// False ends initialize() without a header, true lets it look at status_. A wrong signature or
// broken structure leaves its code in status_ and reports nothing; the other failures are
// reported.
bool RstReadPDFHeader::read_document() {
    char magic[5] = {};
    // Readers of the same storage (a canvas's objects) leave it anywhere.
    storage_->to_begin();
    // A storage shorter than five bytes is refused just like one with other bytes.
    if (storage_->read(magic, 5) != 5 || std::memcmp(magic, "%PDF-", 5) != 0) {
        status_ = RST_E_FORMAT;
        return false;
    }
    storage_->to_begin();
    // A failed open leaves the module half set up: it is closed either way.
    reader_open_ = true;
    pdf_document_info raw;
    int code = pdf_reader_open(storage_);
    if (code == 0) {
        code = pdf_reader_read_document(&raw);
    }
    if (code != 0) {
        close_reader();
        if (code == 1) {
            status_ = RST_E_BROKEN;
            return false;
        }
        // Unsupported content still yields a header. info_ stays null here, so next() on such a
        // header gives null.
        if (code == 20) {
            status_ = RST_E_OPTION;
            return true;
        }
        rst_report(RST_FAIL, kInitialize);
        return false;
    }
    // Page 0 passes this test even when the count is 0; read_page() then asks for page 1 and the
    // maker's own count check applies.
    if (raw.page_count < page_) {
        close_reader();
        rst_report(kPageBeyondCount, kInitialize);
        return false;
    }
    auto* info = new (std::nothrow) RstPDFDocumentInfo;
    if (!info) {
        close_reader();
        rst_report(RST_E_NOMEM, kInitialize);
        return false;
    }
    info_ = RstCountedPtr<RstPDFDocumentInfo>(info);
    // On the major × 10 + minor scale of pdf_read_structure, version 1.4 is 14 and is stored as
    // 140.
    info->version = raw.version * 10;
    info->page_count = raw.page_count;
    // raw holds bare pointers from the reader, so the texts are turned into strings before the
    // reader is closed below.
    info->Title = text_of(raw.title, raw.lengths[0]);
    info->Author = text_of(raw.author, raw.lengths[1]);
    info->Subject = text_of(raw.subject, raw.lengths[2]);
    info->Keywords = text_of(raw.keywords, raw.lengths[3]);
    info->Producer = text_of(raw.producer, raw.lengths[4]);
    info->Creator = text_of(raw.creator, raw.lengths[5]);
    info->CreationDate = text_of(raw.creation_date, raw.lengths[6]);
    info->ModDate = text_of(raw.mod_date, raw.lengths[7]);
    // Cleared before the close, so that a close which fails is not tried a second time by the
    // destructor.
    reader_open_ = false;
    if (pdf_reader_close() != 0) {
        rst_report(RST_FAIL, kInitialize);
        return false;
    }
    return true;
}

// The maker opens and closes the reader module itself and leaves the page as records in memory. It
// owns that stream, so it has to stay alive while imt is being read.
bool RstReadPDFHeader::read_page() {
    RstNodePtr maker(RstReadPDFToMRCCanvasImpl::create(storage_, page_ ? page_ : 1));
    if (!maker) {
        return false;
    }
    auto* impl = static_cast<RstReadPDFToMRCCanvasImpl*>(maker.get());
    rotate_ = impl->rotate();
    page_width_ = impl->page_width();
    page_height_ = impl->page_height();
    left_ = impl->left();
    top_ = impl->top();
    InputStorage* imt = impl->imt_storage();
    if (!imt) {
        return false;
    }
    imt->to_begin();
    std::unique_ptr<RstReadIMTHeader> imt_header(RstReadIMTToMRCCanvas::private_header(imt));
    if (!imt_header || imt_header->status() != RST_OK) {
        return false;
    }
    const RstIMSHeader& h = imt_header->header();
    x_resolution_ = h.X_res;
    y_resolution_ = h.Y_res;
    raster_.width = h.X_dim;
    raster_.height = h.Y_dim;
    raster_.sample_format = RST_SAMPLE_UINT;
    const auto& records = imt_header->records();
    // A closing page-end record is no object: three records of which the last ends the page give
    // two objects. Only the last record is tested.
    const size_t objects =
        records.empty() || !records.back().page_end() ? records.size() : records.size() - 1;
    object_count_ = int32_t(objects);
    // The first thumbnail's raster is kept and later ones change nothing. False means that memory
    // ran out.
    auto take_thumbnail = [&](const RstHeader& raster) {
        has_thumbnail_ = true;
        if (!thumbnail_) {
            thumbnail_.reset(new (std::nothrow) RstHeader(raster));
            if (!thumbnail_) {
                rst_report(RST_E_NOMEM, kInitialize);
                return false;
            }
        }
        return true;
    };
    // A single object gives the page its raster whatever its type, so a page made of one mask
    // takes the mask's bits and coding.
    if (objects == 1) {
        const auto& r = records.front();
        if (r.words.Object_type == RST_IMS_THUMBNAIL) {
            object_count_ = 0;
            if (!take_thumbnail(r.raster)) {
                return false;
            }
        } else {
            raster_.bits = r.raster.bits;
            raster_.samples = r.raster.samples;
            raster_.sample_format = r.raster.sample_format;
            raster_.encoding_form = r.raster.encoding_form;
            raster_.color_type = r.raster.color_type;
        }
    } else if (objects > 1) {
        int32_t images = 0;
        // Counted afresh, because thumbnails and records of other types must not count as image
        // objects.
        object_count_ = 0;
        bool first_shape = true;
        const RstReadIMSHeaderCore::Record* lone = nullptr;
        for (size_t i = 0; i < objects; ++i) {
            const auto& r = records[i];
            const int32_t type = r.words.Object_type;
            if (shapes_raster(type)) {
                ++object_count_;
                ++images;
                lone = &r;
                // The page takes the largest bits and the largest samples, possibly from different
                // images, and the colour type of the last image that raised either. A 1-bit image
                // of one sample followed by an 8-bit one of three gives 8, 3 and the second's
                // colour type. The first image counts as raising even when it exceeds nothing, so
                // the colour type gets set.
                bool raised = first_shape;
                if (r.raster.bits > raster_.bits) {
                    raster_.bits = r.raster.bits;
                    raised = true;
                }
                if (r.raster.samples > raster_.samples) {
                    raster_.samples = r.raster.samples;
                    raised = true;
                }
                if (raised) {
                    raster_.color_type = r.raster.color_type;
                }
                first_shape = false;
            } else if (type == RST_IMS_MASK) {
                ++object_count_;
            } else if (type == RST_IMS_THUMBNAIL) {
                if (!take_thumbnail(r.raster)) {
                    return false;
                }
            }
        }
        // One image with a mask meets neither case and keeps the encoding form raster_ started
        // with.
        if (images > 1) {
            raster_.encoding_form = RST_ENCODE_VMZ_MRC;
        } else if (lone && object_count_ == 1) {
            // A lone image beside the thumbnail keeps its own coding: a JPEG
            // page with a thumbnail is no raw page.
            raster_.encoding_form = lone->raster.encoding_form;
            raster_.sample_format = lone->raster.sample_format;
        }
    }
    // A page with just a thumbnail ends here: the header is given with this status and its
    // thumbnail stays available.
    if (object_count_ < 1) {
        status_ = RST_E_HEADER;
        return true;
    }
    if (page_ == 0) {
        // Has to be set before the loop, since next() asks for page_ + 1.
        page_ = 1;
        // Only the first header's run makes the chain, one header at a time.
        maker.reset();
        imt_header.reset();
        // next() does the work: it creates, initializes and stores each header. These have page
        // numbers from 2 up, so none of them starts a chain of its own. With three pages, 2 and 3
        // are made and the loop ends when page 3 finds no successor; a page that gives no header
        // ends it early.
        for (RstReadPDFHeader* h = next(); h; h = h->next()) {
        }
    }
    return true;
}

bool RstReadPDFHeader::initialize() {
    RstHandle& mutex = pdf_reader_mutex();
    mutex.lock();
    RstMutexLock unlock(mutex);
    if (info_.is_null() && !read_document()) {
        return false;
    }
    if (status_ != RST_OK) {
        return true; // the document is refused as unsupported
    }
    // Only the page pass is covered: whatever a report in read_document() throws goes on to the
    // caller.
    try {
        return read_page();
    } catch (const RstStatus& failure) {
        status_ = failure.code();
        close_reader();
        const int code = failure.code();
        // These codes describe the page, so the header survives with the code in status_. Other
        // codes are reported under this method's name.
        if (code == kNoImtHeader || code == RST_E_OPTION || code == RST_E_BROKEN ||
            code == RST_E_HEADER) {
            return true;
        }
        return rst_report(code, kInitialize) > 0;
    }
}

// Only a header that succeeded is stored, so after a failure the next call tries the same page
// again.
RstReadPDFHeader* RstReadPDFHeader::next() {
    if (next_) {
        return next_.get();
    }
    if (info_.is_null() || page_ >= info_->page_count) {
        return nullptr;
    }
    next_.reset(new (std::nothrow) RstReadPDFHeader(storage_, page_ + 1));
    if (!next_) {
        rst_report(RST_E_NOMEM, "RstReadPDFHeader::next()");
        return nullptr;
    }
    // Must precede initialize(), which would otherwise read the whole document again for this
    // page.
    next_->info_ = info_;
    if (!next_->initialize()) {
        next_.reset();
        return nullptr;
    }
    return next_.get();
}

RstPrivateHeader* RstReadPDF::private_header(InputStorage* storage, int page) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadPDF::private_header()");
        return nullptr;
    }
    std::unique_ptr<RstReadPDFHeader> header(new (std::nothrow) RstReadPDFHeader(storage, page));
    if (!header) {
        rst_report(RST_E_NOMEM, "RstReadPDF::private_header()");
        return nullptr;
    }
    // The status of a refused file is released with the header, so the caller sees just null.
    if (!header->initialize()) {
        return nullptr;
    }
    return header.release();
}

RstRoot* RstReadPDFThumbnailCode::create(InputStorage* storage, int page) {
    constexpr const char* where = "RstReadPDFThumbnailCode::create()";
    if (!storage || storage->fail() || page <= 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstNodePtr maker(RstReadPDFToMRCCanvasImpl::create(storage, page));
    if (!maker) {
        return nullptr;
    }
    InputStorage* imt = static_cast<RstReadPDFToMRCCanvasImpl*>(maker.get())->imt_storage();
    if (!imt) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    imt->to_begin();
    // imt belongs to maker and goes with it on return, so the records are available during this
    // call only; the coded data comes from storage.
    return RstReadIMTThumb::create(imt, storage, nullptr);
}
