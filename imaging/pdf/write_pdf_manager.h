// The multi-page PDF document manager: one manager writes one PDF file into
// one output storage. It hands out object numbers, keeps the cross-reference
// table and the page list, and writes the document objects and the trailer
// when the file ends. Page writers (RstWritePDF) call it page by page.
//
// A page that fails part-way is taken back out of the document: the next page
// or the end of the file continues from the last complete page, so that a
// file either ends with complete pages and a trailer or, when even that
// cannot be written (a full disk), is known to be incomplete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"
#include "imaging/core/status.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/pdf_object.h"
#include "imaging/pdf/pdf_xref_table.h"
#include "imaging/pdf/write_pdf_option.h"

class OutputStorage;
class RstRoot;

// The closing structures of a document ended at its last complete page (its
// document objects, cross-reference table and trailer), for a file that
// holds `base` bytes there.
struct RstPDFClosing {
    int base = 0;
    std::string bytes;
};

class RstWritePDFManager : public RstWriteMultiPageManager {
public:
    enum State : int {
        STATE_CREATED = 0,
        STATE_PAGE_OBJECT = 1,
        STATE_IMAGE = 2,
        STATE_PAGE_ENDED = 3,
        STATE_FAILED = 99, // a page being ended, or failed
        STATE_ENDED = 9999,
    };

    // The manager for the document `info` asks for: the format library's
    // when it asks for signing, the linearising one when `linearise` is set,
    // a plain one otherwise.
    // Null after -2 for a missing or unusable storage, -1 for no memory.
    static RstWritePDFManager* create(OutputStorage* storage, const RstPDFInfo* info,
                                      bool linearise);
    // Ends the file first; never throws (a failure becomes the last status).
    ~RstWritePDFManager() override;

    virtual bool write_thumbnail(RstRoot* reader);
    // Ends the last page when its image is still open, then writes the
    // document objects, the cross-reference table and the trailer. A failed
    // last page is dropped and the file ends at the last complete page. Once
    // only: later calls do nothing.
    virtual void end_file();
    virtual bool initialize();
    virtual void write_page_object(const RstHeader& header, RstRoot* thumbnail, int resolution,
                                   uint32_t rotation);
    virtual void write_image_page_contents(const RstHeader& header);
    // The contents, its length and the resources of a mixed-raster-content
    // page, after write_page_object: the canvas's objects claim their
    // numbers, the page then gets its images through the three writers
    // below, each kind in canvas order, and ends with end_page. A canvas
    // without objects gives back the image pair the page object reserved.
    virtual bool write_mrc_page_contents(const RstHeader& header, RstMRCCanvas& canvas);
    virtual void start_image(const RstHeader& header);
    // Closes the page's image stream, or completes a mixed-raster-content
    // page, which has none, once every image it claimed is written (else
    // the page is dropped, its failure recorded).
    virtual void end_page();
    virtual void write_xref();
    virtual void write_startxref();
    virtual void add_xref_entry(int number, int offset, int generation);
    // The images of a mixed-raster-content page (readers taken over): an
    // image (a palette first for the page's first one when it has a
    // colormap and the page reserved one; else -3), an image drawn through
    // a mask, and a mask painted with its object's colour.
    virtual bool write_unmasked_image(RstRoot* reader);
    virtual bool write_masked_image(RstRoot* mask, RstRoot* image);
    virtual bool write_masked_color(RstRoot* mask);

    // Before write_page_object: a fresh page in the object writer, placed as
    // the option says.
    void apply_page_option(const RstWritePDFOptionCore& option);
    // A page writer whose image failed marks the page so; end_page then
    // leaves it, and the document drops it.
    // `code` is the failure met (an RstStatus code).
    void fail_page(int code = RST_FAIL) {
        state_ = STATE_FAILED;
        note_page_failure(code);
    }
    // Keeps the first failure of the page being written, for end_status().
    void note_page_failure(int code) {
        if (page_failure_ > 0) {
            page_failure_ = code <= 0 ? code : RST_FAIL;
        }
    }

    // Ends the file as release() does, without deleting the manager; never
    // throws. True when the document is complete.
    bool close() {
        finish();
        return complete_document_;
    }

    int state() const { return state_; }
    const RstPDFInfo& info() const { return info_; }
    RstPDFObject& object_writer() { return *object_; }
    int pages() const { return int(complete_.pages); }
    // True once end_file has written the trailer (the file is a complete
    // document); false while open or when ending failed.
    bool document_complete() const { return complete_document_; }
    // The status of ending: 1, or the failure met while the file was ended
    // (also left as the last status of the status channel). A document left
    // without any complete page by a failed page answers that page's failure.
    int end_status() const { return end_status_; }

    // Where end_file leaves, before it writes them, the closing structures
    // of the document at its last complete page: an owner whose file failed
    // after that page cuts it back there and appends them (not owned; null:
    // nowhere). Left empty for a document without a complete page.
    void set_closing_sink(RstPDFClosing* sink) { sink_ = sink; }

    // The local time the creation date is taken from; tests fix it.
    using Clock = std::tm (*)();
    static void set_clock(Clock clock);

protected:
    // After the page's contents object: its entry, its length object and
    // the page's resources (a canvas's XObjects when `mrc`, else its one
    // image), each with its entry. False when a write failed.
    bool finish_page_contents(const RstHeader& header, bool mrc);
    RstWritePDFManager(OutputStorage* storage, const RstPDFInfo* info);
    // The finishing step of release(): ends the file without throwing.
    void finish() override;
    // For a manager that ends its file its own way: the outcome that close(),
    // document_complete() and end_status() then tell.
    void set_end_outcome(bool complete, int status) {
        state_ = STATE_ENDED;
        complete_document_ = complete;
        end_status_ = status;
    }

    bool write_storage(const RstPDFText& text, bool newline);
    bool write_storage(const std::string& text, bool newline);
    // Sets the offset of the entry reserved for `number`, then "N 0 obj".
    bool begin_object(int number);
    int next_number() { return ++last_number_; }

    // For the managers that lay a file out from this one's pages (the
    // linearising passes): the Info object as end_file writes it, under
    // another number; the state and the outcome of ending, set by the
    // derived manager's own end.
    bool write_info_object(int number);
    void set_state(int state) { state_ = state; }
    void set_outcome(bool complete, int status) {
        complete_document_ = complete;
        end_status_ = status;
    }

private:
    // What the document holds after its last complete page.
    struct Checkpoint {
        int last_number = 0;
        size_t xref_entries = 0;
        size_t pages = 0;
        bool thumbnail = false;
    };
    void drop_failed_page();
    // The page just ended counts: the document can close after it.
    void complete_page();
    // Everything after the last page: document objects to startxref.
    bool write_closing();
    // Where the closing structures go: the storage, or a rendering of them.
    OutputStorage* out() const { return out_ ? out_ : storage(); }
    bool write_document_objects();
    bool write_xref_table();
    bool write_trailer();
    bool write_startxref_line();
    bool write_info_entries();
    bool write_text_entry(const char* key, const std::string& text);

    int last_number_ = 0;
    int xref_position_ = 0;
    int info_number_ = 0;
    int catalog_number_ = 0;
    int pages_number_ = 0;
    int state_ = STATE_CREATED;
    pdf_xref_table xref_;
    RstPDFInfo info_;
    pdf_kid_table kids_;
    std::unique_ptr<RstPDFObject> object_;
    bool page_thumbnail_ = false;
    // The page's contents are a canvas's (written by write_mrc_page_contents).
    bool mrc_page_ = false;
    Checkpoint complete_;
    bool complete_document_ = false;
    int end_status_ = RST_OK;
    int page_failure_ = RST_OK;
    OutputStorage* out_ = nullptr;
    RstPDFClosing* sink_ = nullptr;
    int committed_size_ = 0; // the storage's size at the end of the last complete page
};
