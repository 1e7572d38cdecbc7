/*
 * Moves one document at a time through a state machine: DataInit opens a page and picks the route
 * for its data, PutData takes input, BufferEnd turns to output, and GetProcessData empties the
 * ring chunk by chunk. An image of known size follows its header straight through the ring. One of
 * unknown size, an IMS stream or a thumbnail is collected first, because its header waits for
 * values known only at the end. Calls run TaskInit, FileInit, DataInit to PageEnd for each page,
 * then FileEnd, with GetProcessData draining the ring in between.
 */
#include "imaging/formats/fmt_lib_vmz.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "imaging/formats/vmz_thumb.h"

namespace {

// Engines of one process take distinct serials, so that two of them sharing
// a temporary folder never meet on a name (the stores also open with
// O_EXCL, so a clash fails rather than shares).
std::atomic<unsigned> next_serial{0};

std::string store_path(const std::string& dir, char kind, int index, unsigned serial) {
    char name[96];
    // With directory /tmp, kind w, process 1234, serial 3 and index 0 the result is
    // /tmp/data_w1234_3_0.tmp. The longest possible name is well under 96 characters, so nothing
    // is cut off.
    std::snprintf(name, sizeof name, "/data_%c%ld_%u_%d.tmp", kind, long(::getpid()), serial,
                  index);
    return dir + name;
}

} // namespace

FmtLibVmz::FmtLibVmz(int index) : index_(index), serial_(next_serial++) {}

FmtLibVmz::~FmtLibVmz() {
    // A virtual call made in a destructor runs this class's TaskEnd, not an override in a derived
    // class.
    TaskEnd();
}

// Either store may still be null, as when TaskInit ran out of memory half way. The thumbnail's
// store is not covered here; TaskEnd closes it separately.
void FmtLibVmz::close_stores(bool remove) {
    for (VmzDisk* store : {data_.get(), image_.get()}) {
        if (store) {
            if (remove) {
                store->close_and_delete();
            } else {
                store->close();
            }
        }
    }
}

// Starts from a clean slate by ending any earlier task, and every failure goes back through
// TaskEnd, so the engine is either fully built in TASK or empty in IDLE.
int32_t FmtLibVmz::TaskInit(int max_pages, int chunk_size) {
    TaskEnd();
    try {
        doc_ = std::make_unique<VmzDoc>();
        ring_ = std::make_unique<VmzRing>(kRingSize);
        data_ = std::make_unique<VmzDisk>();
        image_ = std::make_unique<VmzDisk>();
        ims_ = std::make_unique<VmzImsParse>(*data_, *image_);
        buffer_.assign(768, 0);
    } catch (const std::bad_alloc&) {
        TaskEnd();
        return VMZ_E_MEMORY;
    }
    if (doc_->init(max_pages) != 0 || !ring_->ok()) {
        TaskEnd();
        return VMZ_E_MEMORY;
    }
    thumb_row_ = chunk_size;
    state_ = TASK;
    return VMZ_OK;
}

int32_t FmtLibVmz::TaskEnd() {
    close_stores(true);
    if (doc_) {
        doc_->thumb().store().close();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    // The parser was built over both stores, so it goes before them.
    ims_.reset();
    image_.reset();
    data_.reset();
    ring_.reset();
    doc_.reset();
    page_ = nullptr;
    state_ = IDLE;
    return VMZ_OK;
}

// Accepted in TASK only, so a store never changes its place while a document is under way. The
// three files differ in their kind letter: w for data, i for image, t for thumbnail.
int32_t FmtLibVmz::SetTmpPath(const std::string& directory) {
    if (state_ != TASK) {
        return VMZ_E_STATE;
    }
    // A refused path would quietly keep the page in memory: say so instead.
    if (data_->set_path(store_path(directory, 'w', index_, serial_).c_str()) != 0 ||
        image_->set_path(store_path(directory, 'i', index_, serial_).c_str()) != 0 ||
        doc_->thumb().store().set_path(store_path(directory, 't', index_, serial_).c_str()) != 0) {
        // One refusal clears all three paths, so the stores are not left with a mixture of
        // settings.
        data_->set_path(nullptr);
        image_->set_path(nullptr);
        doc_->thumb().store().set_path(nullptr);
        return VMZ_E_ARGUMENT;
    }
    return VMZ_OK;
}

// Abandons the document under way but keeps the task, so FileInit can follow without another
// TaskInit. Bytes left in the ring stay there until FileInit clears it.
int32_t FmtLibVmz::FileReset() {
    if (!doc_ || !data_ || !image_) {
        return VMZ_E_STATE;
    }
    doc_->reset_descriptors();
    if (ims_) {
        ims_->start();
    }
    close_stores(true);
    page_ = nullptr;
    state_ = TASK;
    return VMZ_OK;
}

int32_t FmtLibVmz::FileInit(int kind, bool reverse, const std::string& producer, int options) {
    if (state_ == IDLE || !doc_) {
        return VMZ_E_STATE;
    }
    if (state_ != TASK) {
        // A document still open is dropped; its closing bytes are not fetched, and the result of
        // FileEnd does not matter here.
        FileEnd();
    }
    ring_->clear();
    output_count_ = 0;
    completed_.clear();
    // These four values are kept because closing_bytes has to start its scratch document in the
    // same way as this one.
    kind_ = kind;
    reverse_ = reverse;
    producer_ = producer;
    options_ = options;
    if (doc_->start(*ring_, kind, reverse, producer, options) != 0) {
        return VMZ_E_RING;
    }
    state_ = DOCUMENT;
    return VMZ_OK;
}

// Writes nothing itself: it goes back to TASK, where the following GetProcessData calls pull the
// descriptor block through the ring until they answer VMZ_OK.
int32_t FmtLibVmz::FileEnd() {
    if (!doc_) {
        return VMZ_E_STATE;
    }
    doc_->reset_descriptors();
    page_ = nullptr;
    state_ = TASK;
    // A descriptor block that cannot be measured cannot be written either.
    return doc_->measure() == 0 ? VMZ_OK : VMZ_E_ARGUMENT;
}

int32_t FmtLibVmz::PageInit(const VmzPageValues& values) {
    if (!doc_) {
        return -1;
    }
    page_ = doc_->new_page(values);
    if (!page_) {
        return -1;
    }
    // A fresh record starts with thumb_offset at -1, which closing_bytes reads as no thumbnail.
    current_ = Completed();
    state_ = PAGE;
    return VMZ_OK;
}

int32_t FmtLibVmz::PageEnd() {
    if (state_ != PAGE) {
        return VMZ_E_STATE;
    }
    // Closed without deletion; the files are deleted later, when GetProcessData finds the ring
    // empty in DOCUMENT or TASK, or by TaskEnd or FileReset.
    close_stores(false);
    // A page without its image object is no page.
    if (page_->image_object < 0) {
        return VMZ_E_STATE;
    }
    try {
        // The page is copied by value, since page_ is let go just below and closing_bytes needs
        // its contents later.
        current_.page = *page_;
        completed_.push_back(current_);
    } catch (const std::bad_alloc&) {
        return VMZ_E_MEMORY;
    }
    page_ = nullptr;
    state_ = DOCUMENT;
    return VMZ_OK;
}

int32_t FmtLibVmz::DataInit(int type, VmzDataBlock& block) {
    if (state_ != DOCUMENT && state_ != PAGE) {
        return VMZ_E_STATE;
    }
    input_count_ = 0;
    if (type == VMZ_DATA_NONE) {
        return VMZ_OK;
    }
    if (type != VMZ_DATA_IMAGE && type != VMZ_DATA_THUMB) {
        return VMZ_E_ARGUMENT;
    }
    if (vmz_normalise(block) != 0) {
        return VMZ_E_ARGUMENT;
    }
    // A page already open is used again, so an image and a thumbnail given in two DataInit calls
    // land on the same page.
    if (state_ == DOCUMENT && PageInit(block.page) != 0) {
        return VMZ_E_MEMORY;
    }
    if (type == VMZ_DATA_IMAGE) {
        // An IMS stream is filtered on its way in, so its size must be
        // known to bound it.
        if (block.info.compression == VMZ_IMS && block.info.size == 0) {
            return VMZ_E_ARGUMENT;
        }
        if (VmzPage::check_image(block.info) != 0) {
            return VMZ_E_ARGUMENT;
        }
        page_->image = block.info;
        if (block.info.compression == VMZ_IMS) {
            ims_declared_ = block.info;
            if (data_->reset() != 0 || image_->reset() != 0) {
                return VMZ_E_STORE;
            }
            ims_->start();
            state_ = IMS_DATA;
            return VMZ_OK;
        }
        // The object's header carries the size, so the data waits in the store until BufferEnd can
        // fill it in.
        if (block.info.size == 0) {
            if (data_->reset() != 0) {
                return VMZ_E_STORE;
            }
            state_ = IMAGE_UNSIZED;
            return VMZ_OK;
        }
        // Taken before the header goes into the ring, so it is the offset at which the object
        // begins. The other places that set image_offset or thumb_offset keep the same order.
        current_.image_offset = ring_->total();
        if (doc_->write_image_object(*ring_, *page_) != 0) {
            return VMZ_E_RING;
        }
        state_ = IMAGE_SIZED;
        return VMZ_OK;
    }
    const VmzInfo& t = block.info;
    if (doc_->thumb().prepare(t.width, t.height, t.samples, t.bits, t.colour, t.compression,
                              t.x_resolution, t.y_resolution) != 0) {
        return VMZ_E_ARGUMENT;
    }
    page_->thumb = t;
    // Rows are rounded up to whole bytes: 101 pixels of one sample and one bit give (101 + 7) / 8
    // = 13. The product is formed in 64 bits so that it does not overflow an int.
    thumb_row_ = int((int64_t(t.width) * t.samples * t.bits + 7) / 8);
    try {
        buffer_.assign(size_t(thumb_row_), 0);
    } catch (const std::bad_alloc&) {
        return VMZ_E_MEMORY;
    }
    buffered_ = 0;
    state_ = THUMB_ROWS;
    return VMZ_OK;
}

int32_t FmtLibVmz::GetProcessData(const uint8_t** data, int* length) {
    *data = nullptr;
    *length = 0;
    if (!ring_) {
        return VMZ_E_STATE;
    }
    switch (state_) {
    case TASK:
        if (doc_->descriptors(*ring_) < 0) {
            return VMZ_E_RING;
        }
        break;
    case IMAGE_OUT: {
        const int r = ring_->fill(*data_);
        if (r < 0) {
            return VMZ_E_STORE;
        }
        // Nothing read with room to spare: the store is out.
        if (r == 0 && ring_->held() < ring_->capacity()) {
            state_ = PAGE;
        }
        break;
    }
    case IMS_IMAGE_OUT: {
        const int r = ring_->fill(*data_);
        if (r < 0) {
            return VMZ_E_STORE;
        }
        // The store is out; the thumbnail object's header waits for an
        // empty ring so that it always fits.
        if (r == 0 && ring_->held() == 0) {
            if (!ims_->has_thumbnail()) {
                state_ = PAGE;
            } else {
                current_.thumb_offset = ring_->total();
                if (doc_->write_thumb_object(*ring_, *page_) != 0) {
                    return VMZ_E_RING;
                }
                state_ = IMS_THUMB_OUT;
            }
        }
        break;
    }
    case THUMB_OUT:
    case IMS_THUMB_OUT: {
        const int r = doc_->thumb().output(*ring_);
        if (r < 0) {
            return VMZ_E_STORE;
        }
        if (r == 0) {
            state_ = PAGE;
        }
        break;
    }
    default:
        break;
    }
    const uint8_t* piece;
    if (const int n = ring_->take(&piece); n > 0) {
        output_count_ += n;
        // Exactly 1073741824 bytes still pass. The piece that crosses the limit has left the ring
        // but is not handed to the caller.
        if (output_count_ > kMaxDocument) {
            return VMZ_E_TOO_LARGE;
        }
        *data = piece;
        *length = n;
        return VMZ_OUTPUT_READY;
    }
    // Reached only when the ring had nothing to give, so the state alone decides the answer.
    switch (state_) {
    case TASK:
    case DOCUMENT:
        close_stores(true);
        return VMZ_OK;
    case PAGE:
    case IMAGE_OUT:
    case THUMB_OUT:
    case IMS_IMAGE_OUT:
    case IMS_THUMB_OUT:
        // Back in PAGE, the engine accepts another DataInit for the same page, or PageEnd.
        state_ = PAGE;
        return VMZ_OBJECT_DONE;
    default:
        return VMZ_INPUT_WANTED;
    }
}

// Cuts input of any length into whole rows. With 10-byte rows and 4 bytes held, 13 new bytes
// complete one row with the first 6 and leave 7 held for the next call.
int32_t FmtLibVmz::put_thumb_bytes(const uint8_t* data, int length) {
    VmzThumb& thumb = doc_->thumb();
    while (length > 0) {
        const int n = std::min(length, thumb_row_ - buffered_);
        std::memcpy(buffer_.data() + buffered_, data, size_t(n));
        buffered_ += n;
        data += n;
        length -= n;
        if (buffered_ == thumb_row_) {
            buffered_ = 0;
            if (thumb.put_row(buffer_.data()) != 0) {
                return VMZ_E_STORE;
            }
        }
    }
    return VMZ_OK;
}

int32_t FmtLibVmz::PutData(const uint8_t* data, int length) {
    if (length < 0 || (length > 0 && !data)) {
        return VMZ_E_ARGUMENT;
    }
    input_count_ += length;
    switch (state_) {
    case IMAGE_SIZED:
        // The ring must take the whole piece, so the caller drains it with GetProcessData between
        // calls and keeps to input_chunk_size().
        return ring_->write(data, length) == length ? VMZ_OK : VMZ_E_RING;
    case IMAGE_UNSIZED:
        return length == 0 || data_->write(data, length) == length ? VMZ_OK : VMZ_E_STORE;
    case THUMB_ROWS:
    case IMS_THUMB_ROWS:
        return put_thumb_bytes(data, length);
    case IMS_DATA:
        switch (ims_->put(data, size_t(length))) {
        case VmzImsParse::IMS_OK:
            return VMZ_OK;
        case VmzImsParse::IMS_STORE:
            return VMZ_E_STORE;
        default:
            return VMZ_E_DATA;
        }
    default:
        return VMZ_E_STATE;
    }
}

uint8_t* FmtLibVmz::DataRoom(int length) {
    return state_ == IMAGE_UNSIZED ? data_->append_room(length) : nullptr;
}

int32_t FmtLibVmz::PutDataInPlace(int length) {
    if (state_ != IMAGE_UNSIZED) {
        return VMZ_E_STATE;
    }
    if (length < 0) {
        return VMZ_E_ARGUMENT;
    }
    if (data_->commit(length) != length) {
        // Fewer bytes committed than asked for counts as a store failure, and input_count_ is then
        // left as it was.
        return VMZ_E_STORE;
    }
    input_count_ += length;
    return VMZ_OK;
}

int32_t FmtLibVmz::BufferEnd() {
    switch (state_) {
    case IMAGE_SIZED:
        state_ = PAGE;
        // The header has already gone out with the declared size, so the count must match it
        // exactly: 4999 bytes for a declared 5000 give VMZ_E_DATA.
        return input_count_ == page_->image.size ? VMZ_OUTPUT_READY : VMZ_E_DATA;
    case IMAGE_UNSIZED:
        page_->image.size = data_->size();
        // The store was filled up to its end; output has to read it from the start.
        data_->rewind();
        current_.image_offset = ring_->total();
        if (doc_->write_image_object(*ring_, *page_) != 0) {
            return VMZ_E_RING;
        }
        state_ = IMAGE_OUT;
        return VMZ_OUTPUT_READY;
    case THUMB_ROWS: {
        VmzThumb& thumb = doc_->thumb();
        // A short thumbnail raster would leave the bitmap's rows unwritten.
        if (buffered_ != 0 || thumb.rows_received() < thumb.height() || thumb.measure() < 0) {
            return VMZ_E_DATA;
        }
        page_->thumb_raw = thumb.raw_size();
        page_->thumb_coded = thumb.coded() ? thumb.coded_size() : 0;
        current_.thumb_offset = ring_->total();
        if (doc_->write_thumb_object(*ring_, *page_) != 0) {
            return VMZ_E_RING;
        }
        state_ = THUMB_OUT;
        return VMZ_OUTPUT_READY;
    }
    case IMS_THUMB_ROWS:
        return VMZ_OUTPUT_READY;
    case IMS_DATA: {
        // A stream cut before its page end is malformed, not a short page.
        switch (ims_->finish(*page_, doc_->thumb(), ims_declared_)) {
        case VmzImsParse::IMS_OK:
            break;
        case VmzImsParse::IMS_SIZE:
            return VMZ_E_ARGUMENT;
        case VmzImsParse::IMS_STORE:
            return VMZ_E_STORE;
        default:
            return VMZ_E_DATA;
        }
        current_.image_offset = ring_->total();
        if (doc_->write_image_object(*ring_, *page_) != 0) {
            return VMZ_E_RING;
        }
        state_ = IMS_IMAGE_OUT;
        return VMZ_OUTPUT_READY;
    }
    default:
        return VMZ_E_STATE;
    }
}

int FmtLibVmz::input_chunk_size() const {
    return state_ == THUMB_ROWS || state_ == IMS_THUMB_ROWS ? thumb_row_ : kRingSize;
}

namespace {

// Takes pieces until the ring is empty; a null `out` throws them away, which moves the document
// forward without keeping its bytes.
void drain(VmzRing& ring, std::vector<uint8_t>* out) {
    const uint8_t* piece;
    for (int n; (n = ring.take(&piece)) > 0;) {
        if (out) {
            out->insert(out->end(), piece, piece + n);
        }
    }
}

// Moves the ring's total (the file offset it stands for) up to `offset`.
bool advance(VmzRing& ring, int64_t offset) {
    static const uint8_t zeros[FmtLibVmz::kRingSize] = {};
    // From a total of 100 to an offset of 5000 the 4900 zeros go in as 2048, 2048 and 804 when the
    // ring takes each piece whole. Draining after each write makes room for the next.
    while (ring.total() < offset) {
        const int n =
            ring.write(zeros, int(std::min<int64_t>(offset - ring.total(), FmtLibVmz::kRingSize)));
        if (n <= 0) {
            return false;
        }
        drain(ring, nullptr);
    }
    // A total already past the offset skips the loop and fails here, since the ring cannot go
    // back.
    return ring.total() == offset;
}

} // namespace

int32_t FmtLibVmz::closing_bytes(std::vector<uint8_t>& out) const {
    if (!doc_) {
        return VMZ_E_STATE;
    }
    // A document of the complete pages alone, their objects at the offsets
    // they were written at.
    VmzDoc doc;
    VmzRing ring(kRingSize);
    if (!ring.ok() || doc.init(int(completed_.size())) != 0) {
        return VMZ_E_MEMORY;
    }
    if (doc.start(ring, kind_, reverse_, producer_, options_) != 0) {
        return VMZ_E_RING;
    }
    drain(ring, nullptr);
    try {
        for (const Completed& c : completed_) {
            VmzPage* page = doc.new_page(c.page.values);
            if (!page) {
                return VMZ_E_ARGUMENT;
            }
            // Copying the page overwrites its number too, so the one the scratch document gave it
            // is saved and put back.
            const int number = page->number;
            *page = c.page;
            page->number = number;
            if (!advance(ring, c.image_offset) || doc.write_image_object(ring, *page) != 0) {
                return VMZ_E_RING;
            }
            drain(ring, nullptr);
            if (c.thumb_offset >= 0) {
                if (!advance(ring, c.thumb_offset) || doc.write_thumb_object(ring, *page) != 0) {
                    return VMZ_E_RING;
                }
                drain(ring, nullptr);
            }
        }
        if (doc.measure() != 0) {
            return VMZ_E_ARGUMENT;
        }
        for (;;) {
            const int r = doc.descriptors(ring);
            // Drained before the result is tested, so bytes from the last step are kept as well.
            // After a failure `out` may already hold part of the block.
            drain(ring, &out);
            if (r <= 0) {
                return r < 0 ? VMZ_E_RING : VMZ_OK;
            }
        }
    } catch (const std::bad_alloc&) {
        return VMZ_E_MEMORY;
    }
}
