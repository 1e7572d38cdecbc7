/*
 * Turns a run of page calls into a linearised document in two steps. The overrides let the plain
 * writer put its objects into a temporary file and note, through add_xref_entry, where they begin;
 * the differences between these offsets give the lengths kept in pages_ and thumbnails_. end_page
 * closes a page's record and drop_open_page takes an unfinished one back, so that the records
 * match the pages the base keeps. finish then reads the temporary file back and replays pages and
 * thumbnails into a second manager over the caller's storage.
 */
#include "imaging/pdf/write_pdf_linear_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdf/write_pdf_linear_convert.h"
#include "imaging/pdf/write_pdf_mrc.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"

namespace {

const char* const kCreate = "RstWritePDFGetLinearInfoManager::create()";
const char* const kDestroy = "RstWritePDFGetLinearInfoManager::destroy()";
// The plain manager numbers Info, Catalog and Pages 1, 2 and 3.
constexpr int kPagesNumber = 3;

// $TMPDIR when it names a folder, else /tmp: never the working folder,
// which may be shared or read-only.
std::string temporary_folder() {
    const char* t = std::getenv("TMPDIR");
    struct stat st {};
    if (t && *t && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) {
        return t;
    }
    return "/tmp";
}

// A new file of our own without a name, and a buffered storage over its
// descriptor.
std::unique_ptr<BufferedFileOutputStorage> make_temporary() {
    const std::string folder = temporary_folder();
    // O_RDWR matches the "w+b" that fdopen asks for below, and mode 0600 leaves the owner able to
    // open the file again in read_back.
    int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: the name goes at once.
        std::string name = folder + "/tmprstpdfXXXXXX";
        // mkostemp puts the chosen name over the six X in the string itself, so name holds the
        // real path by the time unlink gets it.
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0 && unlink(name.c_str()) != 0) {
            ::close(fd);
            // A file whose name cannot be removed is not used: -1 leads to the report below, as if
            // none had been made.
            fd = -1;
        }
    }
    if (fd < 0) {
        rst_report(RST_E_NOMEM,
                   "RstWritePDFGetLinearInfoManager::create() --- failed to generate temporary "
                   "file !");
        return nullptr;
    }
    // fdopen takes over the descriptor only when it succeeds. A stream without a storage is
    // therefore ended by fclose, which closes the descriptor too, while a failed fdopen leaves the
    // descriptor to be closed on its own.
    FILE* stream = fdopen(fd, "w+b");
    std::unique_ptr<BufferedFileOutputStorage> file;
    if (stream) {
        file.reset(new (std::nothrow) BufferedFileOutputStorage(stream));
        if (!file) {
            std::fclose(stream);
        }
    } else {
        ::close(fd);
    }
    if (!file) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    file->set_buffer_size(1 << 16);
    return file;
}

} // namespace

RstPDFLinearTempFile::~RstPDFLinearTempFile() {
    if (file_) {
        file_->close();
    }
}

std::unique_ptr<FileInputStorage> RstPDFLinearTempFile::read_back() const {
    // Without the flush, bytes still in the storage's buffer would be missing from the file when
    // it is opened a second time.
    if (!file_ || !file_->flush()) {
        return nullptr;
    }
    // The descriptor's own file, opened afresh through the process's own
    // link to it: a reader with a position of its own, which no name in
    // any folder can stand in for.
    auto input = std::make_unique<FileInputStorage>();
    if (!input->open("/proc/self/fd/" + std::to_string(fileno(file_->stream_)))) {
        return nullptr;
    }
    return input;
}

RstWritePDFGetLinearInfoManager* RstWritePDFGetLinearInfoManager::create(OutputStorage* storage,
                                                                         const RstPDFInfo* info) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstWritePDFGetLinearInfoManager::create");
        return nullptr;
    }
    std::unique_ptr<BufferedFileOutputStorage> file = make_temporary();
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<RstWritePDFGetLinearInfoManager> manager;
    try {
        manager.reset(new RstWritePDFGetLinearInfoManager(std::move(file), storage, info));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    // Setting finished_ makes the destructor's finish() return at once, so a manager that never
    // started does not try to run the second pass.
    if (!manager->initialize()) {
        // The file goes with the manager.
        manager->finished_ = true;
        manager->output_ = nullptr;
        return nullptr;
    }
    return manager.release();
}

// The temporary file is the first base class, so it exists when temporary_storage() is passed to
// the manager base, and it is closed after that base has been destroyed. The manager base writes
// to the temporary file; the caller's storage is only kept in output_ until the second pass.
RstWritePDFGetLinearInfoManager::RstWritePDFGetLinearInfoManager(
    std::unique_ptr<BufferedFileOutputStorage> file, OutputStorage* output, const RstPDFInfo* info)
    : RstPDFLinearTempFile(std::move(file)), RstWritePDFManager(temporary_storage(), info),
      output_(output) {}

RstWritePDFGetLinearInfoManager::~RstWritePDFGetLinearInfoManager() {
    // The call has to stand here: once this destructor is over, the base destructor reaches only
    // its own finish(), and the records needed for the second pass are gone.
    finish();
}

int RstWritePDFGetLinearInfoManager::longest_run_without_thumbnail() const {
    int longest = 0;
    int run = 0;
    for (const RstPDFLinearPage& p : pages_) {
        // With thumbnails on pages 1 and 4 of five, run goes 0, 1, 2, 0, 1 and the answer is 2.
        run = p.has_thumbnail ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The base calls this once an object's offset is known. The copy in entries_ keeps the order of
// writing and is cleared at the start of a page, so an index into it is a slot within the current
// page.
void RstWritePDFGetLinearInfoManager::add_xref_entry(int number, int offset, int generation) {
    RstWritePDFManager::add_xref_entry(number, offset, generation);
    entries_.push_back({number, offset});
}

std::vector<RstPDFLinearObject> RstWritePDFGetLinearInfoManager::objects_since(size_t first) const {
    std::vector<RstPDFLinearObject> objects;
    // Lengths come from neighbouring offsets, so the entries must stand in the order of the file
    // and the last object must be fully written. Entries at 500 and 620 with the storage at 640
    // give lengths 120 and 20.
    const int end = storage()->tell();
    for (size_t i = first; i < entries_.size(); ++i) {
        RstPDFLinearObject o;
        o.number = entries_[i].number;
        const int next = i + 1 < entries_.size() ? entries_[i + 1].offset : end;
        o.length = int64_t(next) - entries_[i].offset;
        objects.push_back(o);
    }
    return objects;
}

// Called when a new page begins, at the end of the file and from finish(). open_page_ makes a
// repeated call harmless and shields a page that end_page has already closed.
void RstWritePDFGetLinearInfoManager::drop_open_page() {
    if (!open_page_) {
        return;
    }
    open_page_ = false;
    image_open_ = false;
    const size_t page = pages_.size() - 1;
    pages_.pop_back();
    options_.pop_back();
    // thumbnail_pages_ runs parallel to thumbnails_, so both shrink together, and only while the
    // last thumbnail belongs to the page being dropped.
    while (!thumbnail_pages_.empty() && thumbnail_pages_.back() == page) {
        thumbnail_pages_.pop_back();
        thumbnails_.pop_back();
    }
}

void RstWritePDFGetLinearInfoManager::write_page_object(const RstHeader& header, RstRoot* thumbnail,
                                                        int resolution, uint32_t rotation) {
    // A page that did not complete is dropped by the base: so are its records.
    drop_open_page();
    entries_.clear();
    RstWritePDFManager::write_page_object(header, thumbnail, resolution, rotation);
    // The base has just assigned this page's numbers, so the references can be taken from there
    // although most of the objects they name are still to be written.
    const RstPDFObject& o = object_writer();
    RstPDFLinearObject page;
    page.number = o.numbers.page;
    page.references = {kPagesNumber, o.numbers.resources, o.numbers.contents};
    if (o.numbers.thumbnail != 0) {
        page.references.push_back(o.numbers.thumbnail);
    }
    page.length = int64_t(storage()->tell()) - o.offset();
    pages_.emplace_back();
    pages_.back().has_thumbnail = thumbnail != nullptr;
    pages_.back().add(RstPDFLinearPage::PAGE_LEVEL, page);
    // options_ gets one entry per page record. rewrite() later takes the placement and rotation
    // from it, as they were when this page was written.
    options_.emplace_back(resolution, false, rotation, o.left, o.top, o.media_width,
                          o.media_height);
    open_page_ = true;
}

bool RstWritePDFGetLinearInfoManager::write_thumbnail(RstRoot* reader) {
    const size_t first = entries_.size();
    const bool done = RstWritePDFManager::write_thumbnail(reader);
    std::vector<RstPDFLinearObject> objects = objects_since(first);
    // The two objects are the thumbnail image and its length, and the image's text refers to the
    // length. They are kept outside the page's lists because the second pass writes thumbnails
    // after all pages.
    if (done && open_page_ && objects.size() == 2) {
        objects[0].references = {objects[1].number};
        thumbnails_.push_back({objects[0], objects[1]});
        thumbnail_pages_.push_back(pages_.size() - 1);
    }
    return done;
}

void RstWritePDFGetLinearInfoManager::write_image_page_contents(const RstHeader& header) {
    const size_t first = entries_.size();
    RstWritePDFManager::write_image_page_contents(header);
    std::vector<RstPDFLinearObject> objects = objects_since(first);
    if (!open_page_ || objects.size() != 3) {
        return;
    }
    // The base writes contents, contents length and resources in this order. The contents refer to
    // their length, the resources to the image, whose object does not exist yet but whose number
    // is already reserved.
    objects[0].references = {objects[1].number};
    objects[2].references = {object_writer().numbers.image};
    for (const RstPDFLinearObject& o : objects) {
        pages_.back().add(RstPDFLinearPage::PAGE_LEVEL, o);
    }
}

bool RstWritePDFGetLinearInfoManager::write_mrc_page_contents(const RstHeader& header,
                                                              RstMRCCanvas& canvas) {
    if (!canvas.objects.empty()) {
        rst_report(RST_E_HEADER, "RstWritePDFGetLinearInfoManager::write_mrc_page_contents()");
        return false;
    }
    const size_t first = entries_.size();
    if (!RstWritePDFManager::write_mrc_page_contents(header, canvas)) {
        return false;
    }
    std::vector<RstPDFLinearObject> objects = objects_since(first);
    // The same three objects as on an image page, but the resources get no reference here, because
    // a canvas without objects has no image to name.
    if (open_page_ && objects.size() == 3) {
        objects[0].references = {objects[1].number};
        for (const RstPDFLinearObject& o : objects) {
            pages_.back().add(RstPDFLinearPage::PAGE_LEVEL, o);
        }
    }
    return true;
}

void RstWritePDFGetLinearInfoManager::start_image(const RstHeader& header) {
    const size_t first = entries_.size();
    RstWritePDFManager::start_image(header);
    // [palette,] image, image length (at the image's offset for now).
    std::vector<RstPDFLinearObject> objects = objects_since(first);
    if (!open_page_ || objects.size() < 2) {
        return;
    }
    const RstPDFObject& o = object_writer();
    // Three entries mean that a palette came first. Its length is already right, since the image
    // begins where the palette ends.
    if (objects.size() == 3) {
        pages_.back().add(RstPDFLinearPage::PAGE_LEVEL, objects[0]);
    }
    image_open_ = true;
    // The image is the last entry but one. It shares its offset with the length entry for now, so
    // objects_since would make it 0 bytes long; its start is kept here and end_page works out the
    // length.
    image_offset_ = entries_[entries_.size() - 2].offset;
    image_number_ = o.numbers.image;
    image_length_number_ = o.numbers.image_length;
    image_references_ = {o.numbers.image_length};
    if (header.has_colormap()) {
        image_references_.push_back(o.numbers.palette);
    }
}

void RstWritePDFGetLinearInfoManager::end_page() {
    RstWritePDFManager::end_page();
    if (!open_page_ || state() != STATE_PAGE_ENDED) {
        return; // failed: dropped with the next page or the end
    }
    if (image_open_) {
        const RstPDFObject& o = object_writer();
        RstPDFLinearObject image;
        image.number = image_number_;
        image.references = image_references_;
        // The base has just written the length object, so o.offset() is both where that object
        // begins and where the image ends. An image at 1000, a length object at 5200 and the
        // storage at 5220 give 4200 and 20 bytes.
        image.length = int64_t(o.offset()) - image_offset_;
        RstPDFLinearObject length;
        length.number = image_length_number_;
        length.length = int64_t(storage()->tell()) - o.offset();
        pages_.back().add(RstPDFLinearPage::IMAGES, image);
        pages_.back().add(RstPDFLinearPage::IMAGES, length);
        image_open_ = false;
    }
    open_page_ = false;
}

void RstWritePDFGetLinearInfoManager::end_file() {
    // The base may close a page that is still open by calling end_page, which completes its record
    // here. What is still open afterwards was dropped by the base as well.
    RstWritePDFManager::end_file();
    drop_open_page();
    // Whole in the file, for the reader that reads it back.
    temporary_storage()->flush();
}

void RstWritePDFGetLinearInfoManager::finish() {
    if (finished_) {
        return;
    }
    // Set before the work starts, so that the destructor does not begin a second pass after
    // release or close has run one.
    finished_ = true;
    RstWritePDFManager::finish();
    // Needed again because the base catches an exception out of end_file, and in that case the
    // drop made there was never reached.
    drop_open_page();
    if (!output_) {
        return;
    }
    if (!document_complete()) {
        // No complete page, or the temporary file could not be ended: the
        // caller's storage receives nothing (the failure is the base's).
        output_ = nullptr;
        return;
    }
    const int status = second_pass();
    output_ = nullptr;
    if (status <= 0) {
        set_outcome(false, status);
        record_failure(status);
    }
}

int RstWritePDFGetLinearInfoManager::second_pass() {
    RstWritePDFConvertLinearManager* second = nullptr;
    std::unique_ptr<InputStorage> input;
    int status = RST_OK;
    try {
        second = RstWritePDFConvertLinearManager::create(output_, pages_, thumbnails_,
                                                         longest_run_without_thumbnail(), &info());
        // The reader reads the document and its objects' data through this
        // storage.
        if (second) {
            input = read_back();
        }
        if (!second || !input) {
            rst_report(RST_E_NOMEM, kDestroy);
            status = RST_E_NOMEM;
        } else {
            status = rewrite(second, input.get());
        }
    } catch (const RstStatus& failure) {
        // Zero and negative codes are failures here, so a thrown status with a positive code is
        // turned into RST_FAIL and cannot pass for success.
        status = failure.code() <= 0 ? failure.code() : RST_FAIL;
    } catch (const std::bad_alloc&) {
        rst_record_status(RST_E_NOMEM);
        status = RST_E_NOMEM;
    }
    if (input) {
        input->close();
    }
    if (second) {
        // Ended whatever happened: its own end refuses to close a file whose
        // pages did not all arrive.
        const bool complete = second->close();
        const int end = RstWriteMultiPageManager::release(second);
        // A failure from the rewrite is kept as the more exact one. Only after a good rewrite does
        // the ending count: its own code when that is a failure, else RST_E_BROKEN when close()
        // refused.
        if (status > 0 && (!complete || end <= 0)) {
            status = end <= 0 ? end : RST_E_BROKEN;
        }
    }
    return status;
}

int RstWritePDFGetLinearInfoManager::rewrite(RstWritePDFManager* second, InputStorage* input) {
    // front() needs at least one page, which finish() ensures by going on only with a complete
    // document.
    RstWritePDFKuqOption option(options_.front().resolution, false, options_.front().rotation);
    RstPrivateHeaderPtr first(RstReadPDF::private_header(input, 1));
    if (!first) {
        rst_report(RST_E_NOMEM, kDestroy);
        return RST_E_NOMEM;
    }
    auto* header = static_cast<RstReadPDFHeader*>(first.get());
    for (size_t i = 0; i < pages_.size(); ++i) {
        // The headers form a chain with one link per page. A chain shorter than the records means
        // the file read back does not hold every recorded page.
        if (!header) {
            rst_report(RST_E_NOMEM, kDestroy);
            return RST_E_NOMEM;
        }
        if (header->x_resolution() != header->y_resolution()) {
            // The page writer places a page by one resolution only.
            rst_report(RST_E_HEADER, kDestroy);
            return RST_E_HEADER;
        }
        const RstWritePDFOptionCore& recorded = options_[i];
        // The resolution comes from the page as read back; rotation, margins and media size come
        // from the record of the first pass.
        option.resolution = header->x_resolution();
        option.set_rotation(recorded.rotation);
        option.left = recorded.left;
        option.top = recorded.top;
        option.media_width = recorded.media_width;
        option.media_height = recorded.media_height;
        // The reader counts pages from 1, the records from 0.
        RstMRCCanvas* canvas = RstReadPDFToMRCCanvas::create(input, int(i) + 1);
        RstNodePtr node(RstWritePDFMRC::create(canvas, second, nullptr, &option));
        if (!node) {
            rst_report(RST_E_NOMEM, kDestroy);
            return RST_E_NOMEM;
        }
        auto* writer = static_cast<RstWritePDFMRC*>(node.get());
        writer->set_rewrite(true);
        while (writer->write() != 0) {
        }
        // The status is read before the reset, because writer points into the node that the reset
        // destroys.
        const int status = writer->status();
        node.reset();
        if (status <= 0) {
            rst_report(status, kDestroy);
            return status;
        }
        header = header->next();
    }
    // The thumbnails follow all pages.
    for (size_t k = 1; k <= pages_.size(); ++k) {
        RstRoot* thumbnail = RstReadPDFThumbnailCode::create(input, int(k));
        // A null reader is passed over and is not a failure; only a thumbnail that cannot be
        // written ends the pass.
        if (thumbnail && !second->write_thumbnail(thumbnail)) {
            rst_report(RST_FAIL, kDestroy);
            return RST_FAIL;
        }
    }
    return RST_OK;
}
