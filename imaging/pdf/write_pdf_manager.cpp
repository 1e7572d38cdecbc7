/*
 * Writes a PDF front to back: two header lines, the objects of each page, then Info, Catalog, the
 * page tree, the cross-reference table and the trailer. write_page_object reserves a page's
 * numbers, the content and image methods write the objects and enter their offsets in xref_, and
 * end_page commits the page. complete_ holds the counts as of the last committed page, and
 * drop_failed_page goes back to them, so a broken page leaves no entry behind. state_ tells which
 * step may follow, and finish ends the file once, at the latest from the destructor.
 */
#include "imaging/pdf/write_pdf_manager.h"

#include <new>

#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdf/pdf_signer.h"
#include "imaging/pdf/write_pdf_linear_info.h"

namespace {

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r also fills tm_gmtoff, which write_info_entries needs for the offset from UTC.
    localtime_r(&now, &t);
    return t;
}

RstWritePDFManager::Clock g_clock = &local_now;

// The closing structures rendered in memory as they would stand in a file
// from `base` on.
class ClosingText : public OutputStorage {
public:
    explicit ClosingText(int base) : base_(base) {}
    bool fail() const override { return false; }
    int put(int c) override {
        text_ += char(c);
        // write_storage compares the answer with the character it put, so the byte has to be
        // echoed; write likewise answers the full count.
        return c & 0xFF;
    }
    int write(const void* buf, int n) override {
        text_.append(static_cast<const char*>(buf), size_t(n));
        return n;
    }
    int skip(int n) override {
        text_.append(size_t(n), '\0');
        return n;
    }
    // Offsets count from base_, so cross-reference entries made during rendering fit the place
    // where the text will stand: with base 5000 and 120 bytes rendered the position is 5120.
    int tell() override { return base_ + int(text_.size()); }
    int size() override { return tell(); }
    bool to_begin() override { return false; }
    bool to_end() override { return true; }
    int move(int) override { return 0; }
    InputStorage* create_input_storage() override { return nullptr; }
    std::string& text() { return text_; }

private:
    int base_;
    std::string text_;
};

} // namespace

void RstWritePDFManager::set_clock(Clock clock) {
    g_clock = clock ? clock : &local_now;
}

RstWritePDFManager* RstWritePDFManager::create(OutputStorage* storage, const RstPDFInfo* info,
                                               bool linearise) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstWritePDFManager::create");
        return nullptr;
    }
    // The signature is looked at before linearise, so a signed document is not linearised here
    // even when both are asked for.
    if (info && info->signature.enabled) {
        // Signed documents go through the format library, when the program
        // links the signing path.
        const RstPDFSigner* signer = rst_pdf_signer("RstWritePDFManager::create()");
        return signer ? signer->create_manager(storage, info) : nullptr;
    }
    if (linearise) {
        return RstWritePDFGetLinearInfoManager::create(storage, info);
    }
    std::unique_ptr<RstWritePDFManager> manager(new (std::nothrow)
                                                    RstWritePDFManager(storage, info));
    if (!manager) {
        rst_report(RST_E_NOMEM, "RstWritePDFManager::create()");
        return nullptr;
    }
    if (!manager->initialize()) {
        rst_report(RST_E_NOMEM, "RstWritePDFManager::create()");
        return nullptr;
    }
    return manager.release();
}

// The info is copied, so the caller's structure may go away; null stands for the default values.
RstWritePDFManager::RstWritePDFManager(OutputStorage* storage, const RstPDFInfo* info)
    : RstWriteMultiPageManager(storage), info_(info ? *info : RstPDFInfo()) {}

RstWritePDFManager::~RstWritePDFManager() {
    // Inside this destructor the call reaches this class's finish(), not an override. A subclass
    // with its own ending must call it from its own destructor; the call here then finds
    // STATE_ENDED and returns.
    finish();
}

void RstWritePDFManager::finish() {
    if (state_ == STATE_ENDED || !object_) {
        return;
    }
    // This runs from the destructor, where an exception that escaped would end the program, so
    // failures are turned into end_status_.
    try {
        end_file();
    } catch (const RstStatus& status) {
        end_status_ = status.code() <= 0 ? status.code() : RST_FAIL;
        rst_record_status(status.code());
    } catch (...) {
        end_status_ = RST_FAIL;
        rst_record_status(RST_FAIL);
    }
    // Complete pages whose document could not be closed make no file.
    if (pages_kept() > 0 && !complete_document_) {
        record_failure(end_status_ <= 0 ? end_status_ : RST_E_IO);
    }
}

bool RstWritePDFManager::initialize() {
    object_.reset(new (std::nothrow) RstPDFObject(storage()));
    if (!object_) {
        rst_report(RST_E_NOMEM, "RstWritePDFManager::initialize()");
        return false;
    }
    RstPDFText header;
    // The version is held times 100: 140 gives 140 / 100 = 1 and (140 % 100) / 10 = 4, hence
    // "1.4".
    header.add("%PDF-").number(info_.version / 100).add('.');
    header.number((info_.version % 100) / 10).add(' ');
    // The second line is a comment of four bytes above 127, which tells transfer programs that the
    // file is binary.
    if (!write_storage(header, true) || !write_storage("%\xFF\xFE\xFD\xFC", true)) {
        return false;
    }
    // Entry 0 is the head of the list of free objects, with generation 65535 as the format asks.
    xref_.add(0, 0, 65535, 'f');
    // The order of these three calls matters: the linear first pass counts on Pages having number
    // 3.
    info_number_ = next_number();
    catalog_number_ = next_number();
    pages_number_ = next_number();
    for (int n : {info_number_, catalog_number_, pages_number_}) {
        // Offset 0 is a placeholder. These objects are written last, and begin_object then sets
        // their real offsets.
        add_xref_entry(n, 0, 0);
    }
    // The state to fall back to when the very first page fails: three objects, four table entries,
    // no page and no thumbnail.
    complete_ = {last_number_, xref_.size(), 0, false};
    return true;
}

bool RstWritePDFManager::write_storage(const std::string& text, bool newline) {
    OutputStorage* out = this->out();
    int n = int(text.size());
    // A short write counts as a failure, and empty text skips the write. The failure is noted
    // before the report, because reporting may throw.
    if ((n > 0 && out->write(text.data(), n) != n) || (newline && out->put('\n') != '\n')) {
        note_page_failure(RST_E_IO);
        rst_report(RST_E_IO, "RstWritePDFManager::write_storage()");
        return false;
    }
    return true;
}

bool RstWritePDFManager::write_storage(const RstPDFText& text, bool newline) {
    return write_storage(text.str(), newline);
}

bool RstWritePDFManager::begin_object(int number) {
    // The position is taken before the object's first byte. The entry must already be in the
    // table, and a second call simply overwrites the offset, as happens when end_file renders the
    // closing part twice.
    xref_.set_offset(number, out()->tell());
    RstPDFText t;
    t.number(number).add(" 0 obj");
    return write_storage(t, true);
}

void RstWritePDFManager::add_xref_entry(int number, int offset, int generation) {
    xref_.add(offset, number, generation, 'n');
}

void RstWritePDFManager::apply_page_option(const RstWritePDFOptionCore& option) {
    // The reset comes first, so that it cannot undo the placement set after it.
    object_->reset_page();
    object_->left = option.left;
    object_->top = option.top;
    object_->media_width = option.media_width;
    object_->media_height = option.media_height;
}

// Takes back the numbers, table entries, page tree entry and thumbnail flag of a page that did not
// complete. Its bytes stay in the file, but nothing refers to them. If the last complete page
// ended at number 12, the next page starts again at 13.
void RstWritePDFManager::drop_failed_page() {
    mrc_page_ = false;
    last_number_ = complete_.last_number;
    xref_.truncate(complete_.xref_entries);
    kids_.truncate(complete_.pages);
    page_thumbnail_ = complete_.thumbnail;
    state_ = complete_.pages > 0 ? STATE_PAGE_ENDED : STATE_CREATED;
}

void RstWritePDFManager::write_page_object(const RstHeader& header, RstRoot* thumbnail,
                                           int resolution, uint32_t rotation) {
    if (state_ != STATE_CREATED && state_ != STATE_PAGE_ENDED) {
        // The page before did not complete: the new one follows the last
        // complete page.
        drop_failed_page();
    }
    RstPDFObject& o = *object_;
    o.resolution = resolution;
    RstPDFObject::PageNumbers& n = o.numbers;
    // The numbers are reserved before anything is written, because the page's text names objects
    // that follow it. A first page without palette and thumbnail gets page 4, contents 5, their
    // length 6, resources 7, image 8 and image length 9.
    n.page = next_number();
    kids_.add(n.page, 0);
    n.contents = next_number();
    n.contents_length = next_number();
    n.resources = next_number();
    n.palette = header.has_colormap() ? next_number() : 0;
    if (thumbnail) {
        n.thumbnail = next_number();
        n.thumbnail_length = next_number();
    } else {
        n.thumbnail = n.thumbnail_length = 0;
    }
    // The image pair is numbered last, so that write_mrc_page_contents can give it back without
    // leaving a gap.
    n.image = next_number();
    n.image_length = next_number();
    page_thumbnail_ = thumbnail != nullptr;
    mrc_page_ = false;
    // From here on the page counts as begun: a failure leaves it to be
    // dropped.
    state_ = STATE_PAGE_OBJECT;
    o.write_page(pages_number_, header.width, header.height, rotation);
    add_xref_entry(n.page, o.offset(), 0);
}

bool RstWritePDFManager::write_thumbnail(RstRoot* reader) {
    RstPDFObject& o = *object_;
    o.write_thumbnail_object(reader);
    // o.offset() is the start of the object written last, so the entry has to be made before the
    // next object is written. The same holds for the other object writers here.
    add_xref_entry(o.numbers.thumbnail, o.offset(), 0);
    o.write_length(o.numbers.thumbnail_length);
    add_xref_entry(o.numbers.thumbnail_length, o.offset(), 0);
    return true;
}

void RstWritePDFManager::write_image_page_contents(const RstHeader& header) {
    RstPDFObject& o = *object_;
    o.write_image_contents(header.width, header.height);
    add_xref_entry(o.numbers.contents, o.offset(), 0);
    o.write_length(o.numbers.contents_length);
    add_xref_entry(o.numbers.contents_length, o.offset(), 0);
    o.write_image_resources(header);
    add_xref_entry(o.numbers.resources, o.offset(), 0);
}

void RstWritePDFManager::start_image(const RstHeader& header) {
    RstPDFObject& o = *object_;
    if (header.has_colormap()) {
        o.write_palette(*header.colormap);
        add_xref_entry(o.numbers.palette, o.offset(), 0);
    }
    o.write_image_header(header);
    add_xref_entry(o.numbers.image, o.offset(), 0);
    // Moved to the length object once it is written.
    add_xref_entry(o.numbers.image_length, o.offset(), 0);
    state_ = STATE_IMAGE;
}

void RstWritePDFManager::end_page() {
    RstPDFObject& o = *object_;
    if (state_ == STATE_PAGE_OBJECT && mrc_page_) {
        // No image stream to close: the page is complete when every object
        // it numbered has been written, so that each number below the
        // cross-reference table's size has its entry.
        if (!o.mrc_images_written() || xref_.size() != size_t(last_number_) + 1) {
            fail_page(RST_E_INVALID);
            rst_record_status(RST_E_INVALID);
            return;
        }
        complete_page();
        return;
    }
    if (state_ != STATE_IMAGE) {
        // Ended already, failed, or no image stream is open.
        return;
    }
    // Set before the closing writes, so that an early return or an exception leaves the page
    // marked as failed and the next page or end_file drops it.
    state_ = STATE_FAILED;
    if (!o.end_stream_object() || !o.write_length(o.numbers.image_length)) {
        return;
    }
    xref_.set_offset(o.numbers.image_length, o.offset());
    complete_page();
}

void RstWritePDFManager::complete_page() {
    state_ = STATE_PAGE_ENDED;
    mrc_page_ = false;
    // From here on the page is kept: a later failure falls back to these counts. An earlier page's
    // failure is forgotten too, as page_failure_ goes back to RST_OK.
    complete_ = {last_number_, xref_.size(), kids_.size(), page_thumbnail_};
    committed_size_ = storage()->tell();
    count_kept_page();
    page_failure_ = RST_OK;
}

bool RstWritePDFManager::finish_page_contents(const RstHeader& header, bool mrc) {
    RstPDFObject& o = *object_;
    // The caller has just written the contents object, so o.offset() still points at it. The
    // linear first pass relies on exactly these three entries in this order.
    add_xref_entry(o.numbers.contents, o.offset(), 0);
    if (!o.write_length(o.numbers.contents_length)) {
        return false;
    }
    add_xref_entry(o.numbers.contents_length, o.offset(), 0);
    if (!(mrc ? o.write_mrc_resources(header) : o.write_image_resources(header))) {
        return false;
    }
    add_xref_entry(o.numbers.resources, o.offset(), 0);
    return true;
}

bool RstWritePDFManager::write_mrc_page_contents(const RstHeader& header, RstMRCCanvas& canvas) {
    RstPDFObject& o = *object_;
    // The pair can only go back while it holds the highest numbers. With image 8, image length 9
    // and last_number_ 9, last_number_ becomes 7 and the next object takes 8.
    if (canvas.objects.empty() && o.numbers.image != 0 && o.numbers.image_length == last_number_) {
        // No object takes the reserved image pair: the numbers go back, so
        // that no number below the table's size lacks its object.
        last_number_ = o.numbers.image - 1;
        o.numbers.image = o.numbers.image_length = 0;
    }
    // running is the first free number and is moved on for each number the contents take; when
    // they take none, last_number_ stays as it was.
    int running = last_number_ + 1;
    if (!o.write_contents_object(canvas, running)) {
        return false;
    }
    last_number_ = running - 1;
    if (!finish_page_contents(header, true)) {
        return false;
    }
    // Set only after everything was written. A page that failed earlier stays in STATE_PAGE_OBJECT
    // without this mark, so end_page leaves it alone and it is dropped.
    mrc_page_ = true;
    return true;
}

bool RstWritePDFManager::write_unmasked_image(RstRoot* reader) {
    // pending holds the reader, so that the early returns below release it; on the normal way it
    // is handed on to the object writer.
    RstNodePtr pending(reader);
    RstPDFObject& o = *object_;
    auto entry = [this](int number, int offset) { add_xref_entry(number, offset, 0); };
    if (reader && RstHeader(*reader).has_colormap()) {
        const char* where = "RstWritePDFManager::write_unmasked_image()";
        // The palette's number is reserved when the page begins, from the page header. If that
        // header had no colour map, an image with one has no object to refer to. The images of a
        // page share one palette, written before the first of them.
        if (o.numbers.palette == 0) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
        if (o.first_unmasked_image()) {
            RstHeader h(*reader);
            if (!o.write_palette(*h.colormap)) {
                return false;
            }
            entry(o.numbers.palette, o.offset());
        }
    }
    return o.write_unmasked_image(pending.release(), entry);
}

bool RstWritePDFManager::write_masked_image(RstRoot* mask, RstRoot* image) {
    return object_->write_masked_image(
        mask, image, [this](int number, int offset) { add_xref_entry(number, offset, 0); });
}

bool RstWritePDFManager::write_masked_color(RstRoot* mask) {
    return object_->write_masked_color(
        mask, [this](int number, int offset) { add_xref_entry(number, offset, 0); });
}

void RstWritePDFManager::end_file() {
    if (state_ == STATE_ENDED || !object_) {
        return;
    }
    if (state_ == STATE_IMAGE || (state_ == STATE_PAGE_OBJECT && mrc_page_)) {
        end_page();
    }
    if (state_ != STATE_PAGE_ENDED && state_ != STATE_CREATED) {
        drop_failed_page();
    }
    // Asked after the drop, which goes back to STATE_PAGE_ENDED only when an earlier page was
    // complete.
    bool pages = state_ == STATE_PAGE_ENDED;
    // Set before the closing part is written, so that finish() does not write it a second time
    // after a failure.
    state_ = STATE_ENDED;
    if (!pages) {
        // A file without pages keeps its two header lines only.
        if (page_failure_ <= 0) {
            end_status_ = page_failure_;
            rst_record_status(page_failure_);
        }
        return;
    }
    if (sink_) {
        // Rendered first: a storage that fails below may throw.
        ClosingText closing(committed_size_);
        out_ = &closing;
        const bool rendered = write_closing();
        // Output must return to the storage before write_closing runs again; that second run also
        // replaces the offsets with the real ones.
        out_ = nullptr;
        sink_->base = committed_size_;
        sink_->bytes = rendered ? std::move(closing.text()) : std::string();
    }
    complete_document_ = write_closing();
    if (!complete_document_ && end_status_ > 0) {
        // Reached only when the observer returned instead of throwing.
        end_status_ = RST_E_IO;
    }
}

bool RstWritePDFManager::write_closing() {
    // The order is needed: the objects set their offsets before the table prints them, and the
    // table notes its own position before startxref names it. The first failure stops the rest.
    return write_document_objects() && write_xref_table() && write_trailer() &&
           write_startxref_line();
}

bool RstWritePDFManager::write_trailer() {
    RstPDFText trailer;
    // /Size is the highest object number plus one, which equals the number of entries since entry
    // 0 is among them.
    trailer.add("trailer\n<<\n/Size ").number(int64_t(xref_.size()));
    trailer.add(" /Root ").reference(catalog_number_).add(" /Info ").reference(info_number_);
    trailer.add("\n>>");
    return write_storage(trailer, true);
}

bool RstWritePDFManager::write_text_entry(const char* key, const std::string& text) {
    std::string entry = key;
    entry += " (";
    entry += rst_pdf_text_string(text);
    entry += ") ";
    return write_storage(entry, true);
}

bool RstWritePDFManager::write_info_entries() {
    const struct {
        const char* key;
        const std::string& text;
    } leading[] = {{"/Author", info_.Author},
                   {"/Subject", info_.Subject},
                   {"/Keywords", info_.Keywords},
                   {"/Producer", info_.Producer}};
    for (const auto& e : leading) {
        if (!e.text.empty() && !write_text_entry(e.key, e.text)) {
            return false;
        }
    }
    std::string creator = std::string("RST") + rst_library_version();
    if (!info_.Creator.empty()) {
        creator += " - ";
        creator += info_.Creator;
    }
    if (!write_text_entry("/Creator", creator)) {
        return false;
    }
    if (!info_.Title.empty() && !write_text_entry("/Title", info_.Title)) {
        return false;
    }
    // The local time with its offset from UTC, so that a reader in another
    // zone shows the moment the scan was made.
    std::tm t = g_clock();
    RstPDFText stamp;
    stamp.add("(D:").number(int64_t(t.tm_year) + 1900);
    for (int v : {t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}) {
        stamp.padded(v, 2);
    }
    // tm_gmtoff is in seconds. For -12600 the offset is -210 minutes; the sign is written apart,
    // and 210 / 60 = 3 and 210 % 60 = 30 give -03'30'.
    const long offset = t.tm_gmtoff / 60;
    if (offset == 0) {
        stamp.add('Z');
    } else {
        const long minutes = offset < 0 ? -offset : offset;
        stamp.add(offset < 0 ? '-' : '+').padded(int(minutes / 60), 2).add('\'');
        stamp.padded(int(minutes % 60), 2).add('\'');
    }
    stamp.add(") \n");
    info_.creation_date = "/CreationDate " + stamp.str();
    return write_storage(info_.creation_date, false) &&
           write_storage("/ModDate " + stamp.str(), false);
}

bool RstWritePDFManager::write_info_object(int number) {
    return begin_object(number) && write_storage("<<", true) && write_info_entries() &&
           write_storage(">>\nendobj", true);
}

bool RstWritePDFManager::write_document_objects() {
    if (!write_info_object(info_number_)) {
        return false;
    }
    RstPDFText catalog;
    catalog.add("<<\n/Type /Catalog\n/Pages ").reference(pages_number_);
    catalog.add("\n/ViewerPreferences\n<<\n\n");
    if (info_.fit_window) {
        catalog.add("/FitWindow true\n");
    }
    catalog.add(">>\n");
    // Every page sets this flag afresh and a dropped page restores it, so the last complete page
    // decides whether the viewer opens with thumbnails.
    if (page_thumbnail_) {
        catalog.add("/PageMode /UseThumbs\n");
    }
    catalog.add(">>\nendobj");
    if (!begin_object(catalog_number_) || !write_storage(catalog, true)) {
        return false;
    }
    if (!begin_object(pages_number_) || !write_storage("<<\n/Type /Pages\n/Kids [", false) ||
        !kids_.output(out())) {
        return false;
    }
    RstPDFText count;
    // The page tree is flat, so the number of kids is also the number of pages.
    count.add("]\n/Count ").number(int64_t(kids_.size())).add("\n>>\nendobj");
    return write_storage(count, true);
}

void RstWritePDFManager::write_xref() {
    write_xref_table();
}

bool RstWritePDFManager::write_xref_table() {
    xref_position_ = out()->tell();
    RstPDFText t;
    // One section covers the numbers from 0 up without a gap, which is why end_page refuses an MRC
    // page with a missing entry.
    t.add("xref\n0 ").number(int64_t(xref_.size()));
    return write_storage(t, true) && xref_.output(out());
}

void RstWritePDFManager::write_startxref() {
    write_startxref_line();
}

bool RstWritePDFManager::write_startxref_line() {
    RstPDFText t;
    // xref_position_ must come from the table written just before; it is the offset of the word
    // xref, where a reader begins.
    t.add("startxref\n").number(xref_position_).add("\n%%EOF");
    return write_storage(t, true);
}
