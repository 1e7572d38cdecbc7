/*
 * Lets several readers walk one input independently. A reader forwards read and skip to the
 * splitter together with itself, and the splitter serves it from a buffer or first moves the input
 * to the line asked for. The reader's counter says which line it wants next. In the unbuffered,
 * one-line and n-line variants position_ is the line the input would deliver next, and they rewind
 * the input for a reader that has fallen too far behind. The full and page variants index lines
 * held in memory instead and leave position_ alone.
 */
#include "imaging/geometry/divide.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

// --- BlockBuffer -----------------------------------------------------------

std::unique_ptr<BlockBuffer> BlockBuffer::create(int line_bytes) {
    std::unique_ptr<BlockBuffer> buffer(new (std::nothrow) BlockBuffer);
    if (buffer) {
        buffer->bytes.reset(new (std::nothrow) uint8_t[line_bytes > 0 ? size_t(line_bytes) : 1]);
    }
    if (!buffer || !buffer->bytes) {
        rst_report(RST_E_NOMEM, "BlockBuffer::BlockBuffer()");
        return nullptr;
    }
    return buffer;
}

// --- RstDivide ---------------------------------------------------------------

RstDivide::RstDivide(RstRoot* input) : RstRoot(input) {
    if (RstRead* in = dynamic_cast<RstRead*>(input)) {
        line_bytes_ = in->line_bytes();
    }
}

RstRoot* RstDivide::create(RstRoot* input, int mode, int n) {
    const char* where = "RstDivide::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstDivide* divide = nullptr;
    switch (unsigned(mode)) {
    case 0:
        divide = RstDivideNoBuffer::create(input);
        break;
    case 1:
        divide = RstDivideOneBuffer::create(input);
        break;
    case 2:
        if (n == 0) {
            divide = RstDivideNoBuffer::create(input);
        } else if (n == 1) {
            divide = RstDivideOneBuffer::create(input);
        } else {
            divide = RstDivideNBuffer::create(input, uint32_t(n));
        }
        break;
    case 3:
        divide = RstDivideFullBuffer::create(input);
        break;
    case 4:
        divide = RstDividePageBuffer::create(input);
        break;
    default:
        // Handing back the input would let the caller treat it as a splitter.
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (!divide) {
        return nullptr;
    }
    return rst_create_end(divide, guard);
}

void RstDivide::header(RstHeader& header) const {
    if (!inputs().empty()) {
        inputs().front()->header(header);
    }
}

void RstDivide::end(RstRoot* other) {
    // Only a call passing the splitter itself, while it is in the HOLD_FREE state and still has
    // live users, is absorbed here. Other calls reach the base class.
    if (other == this && hold_state() == HOLD_FREE && !live_users().empty()) {
        return;
    }
    RstRoot::end(other);
}

RstRead* RstDivide::source() const {
    return inputs().empty() ? nullptr : static_cast<RstRead*>(inputs().front());
}

RstRoot* RstDivide::create_reader() {
    return RstDivideReader::create(this);
}

void RstDivide::reset_reader(RstDivideReader* reader) {
    // Only the counter moves. The input stays where it is, because other readers may be in the
    // middle of it; the next read brings it to the right line if needed.
    line_of(reader) = 0;
}

int32_t& RstDivide::line_of(RstDivideReader* reader) {
    return reader->line_;
}

bool RstDivide::reposition(uint32_t line) {
    if (line == position_) {
        return true;
    }
    RstRead* in = source();
    if (line < position_) {
        in->reset();
        position_ = 0;
    }
    position_ += in->skip(line - position_);
    return position_ == line;
}

uint32_t RstDivide::skip_for(uint32_t n, RstDivideReader* reader) {
    if (n == 0) {
        return 0;
    }
    int32_t& line = line_of(reader);
    const uint32_t from = uint32_t(line);
    const uint64_t target = uint64_t(from) + n;
    if (target <= position_) {
        line = int32_t(target);
        return n;
    }
    // Only from the input's own position: a reader behind it first catches up
    // by reading, not by skipping past lines the input has already passed.
    const uint32_t ask = uint32_t(std::min<uint64_t>(target - position_, UINT32_MAX));
    // A reader at 2 skipping 10 with position_ 8 asks for 4 more lines; if the input gives only 2,
    // both stand at 10 and the result is 8.
    position_ += source()->skip(ask);
    line = int32_t(position_);
    // Another reader may have taken the input back behind this one, and the input may then end
    // before reaching from; the test keeps the subtraction from wrapping.
    return position_ > from ? position_ - from : 0;
}

// --- RstDivideNoBuffer ------------------------------------------------------

RstDivideNoBuffer* RstDivideNoBuffer::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDivideNoBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDivideNoBuffer(input), guard);
}

int RstDivideNoBuffer::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    // Readers at different lines pay for it here: with one at 100 and one at 0, taking turns costs
    // a reset for the second and a skip of 99 for the first.
    if (!reposition(uint32_t(at))) {
        return 0;
    }
    const int count = source()->read(line);
    if (count != 0) {
        ++position_;
        at = int32_t(position_);
    }
    return count;
}

// --- RstDivideOneBuffer -----------------------------------------------------

RstDivideOneBuffer* RstDivideOneBuffer::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDivideOneBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDivideOneBuffer(input), guard);
}

bool RstDivideOneBuffer::initiate() {
    buffer_ = BlockBuffer::create(line_bytes_);
    return buffer_ != nullptr;
}

int RstDivideOneBuffer::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    if (buffer_->line >= 0 && buffer_->line == at) {
        std::memcpy(line, buffer_->bytes.get(), size_t(buffer_->length));
        ++at;
        return buffer_->length;
    }
    if (!reposition(uint32_t(at))) {
        return 0;
    }
    buffer_->length = source()->read(buffer_->bytes.get());
    if (buffer_->length != 0) {
        std::memcpy(line, buffer_->bytes.get(), size_t(buffer_->length));
        buffer_->line = int32_t(position_);
    } else {
        buffer_->line = -1;
    }
    ++position_;
    at = int32_t(position_);
    return buffer_->length;
}

// --- RstDivideNBuffer -------------------------------------------------------

RstDivideNBuffer* RstDivideNBuffer::create(RstRoot* input, uint32_t n) {
    RstInputGuard guard(input);
    // Capacity 0 is refused because read_for() would then take the front of an empty list.
    if (!rst_require_reader(input, "RstDivideNBuffer::create()", n != 0)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDivideNBuffer(input, n), guard);
}

int RstDivideNBuffer::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    // The search comes before any reading, so a line is never held twice. A hit does not change
    // the order of the list, which follows reading and not use.
    for (const auto& buffer : buffers_) {
        if (buffer->line >= 0 && buffer->line == at) {
            std::memcpy(line, buffer->bytes.get(), size_t(buffer->length));
            ++at;
            return buffer->length;
        }
    }
    if (!reposition(uint32_t(at))) {
        return 0;
    }
    if (buffers_.size() < capacity_) {
        std::unique_ptr<BlockBuffer> fresh = BlockBuffer::create(line_bytes_);
        if (!fresh) {
            rst_report(RST_E_NOMEM, "RstDivideNBuffer::read()");
            return 0;
        }
        fresh->length = source()->read(fresh->bytes.get());
        if (fresh->length == 0) {
            return 0;
        }
        fresh->line = int32_t(position_);
        buffers_.push_back(std::move(fresh));
    } else {
        BlockBuffer& oldest = *buffers_.front();
        const int count = source()->read(oldest.bytes.get());
        if (count == 0) {
            // Its bytes may be overwritten: it no longer holds its line.
            oldest.line = -1;
            return 0;
        }
        oldest.length = count;
        oldest.line = int32_t(position_);
        // Splicing relinks the node without copying or allocating. Both branches leave the new
        // line at the back, where the code below picks it up.
        buffers_.splice(buffers_.end(), buffers_, buffers_.begin());
    }
    ++position_;
    const BlockBuffer& newest = *buffers_.back();
    std::memcpy(line, newest.bytes.get(), size_t(newest.length));
    ++at;
    return newest.length;
}

// --- RstDivideFullBuffer ----------------------------------------------------

RstDivideFullBuffer::RstDivideFullBuffer(RstRoot* input) : RstDivide(input) {
    // Kept as a copy because header() has to answer after the input has been released.
    input->header(header_);
    raw_ = header_.encoding_form == RST_FORM_RAW;
}

RstDivideFullBuffer* RstDivideFullBuffer::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDivideFullBuffer::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDivideFullBuffer(input), guard);
}

void RstDivideFullBuffer::release() {
    attached_ = false;
    end_inputs();
}

void RstDivideFullBuffer::release_if_complete() {
    // Raw input of known height is let go as soon as its last line is held, without waiting for a
    // read that returns 0. Otherwise that empty read in hold_one_more() is what releases it.
    if (attached_ && raw_ && header_.height > 0 && lines_.size() == size_t(header_.height)) {
        release();
    }
}

uint8_t* RstDivideFullBuffer::room_for_line(const char* where) {
    const size_t line = line_bytes_ > 0 ? size_t(line_bytes_) : 1;
    if (slabs_.empty() || slab_size_ - slab_used_ < line) {
        constexpr size_t kSlabBytes = size_t(1) << 18;
        // Lines of 1000 bytes go 262 to a slab, 262000 bytes in all; a line above 262144 bytes
        // gets a slab to itself.
        const size_t lines = std::max<size_t>(1, kSlabBytes / line);
        std::unique_ptr<uint8_t[]> slab(new (std::nothrow) uint8_t[lines * line]);
        if (!slab) {
            rst_report(RST_E_NOMEM, where);
            return nullptr;
        }
        try {
            slabs_.push_back(std::move(slab));
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, where);
            return nullptr;
        }
        slab_size_ = lines * line;
        slab_used_ = 0;
    }
    // Hands out the place without claiming it: hold_one_more() advances slab_used_ once the line
    // is recorded. The slab's bytes do not move when slabs_ grows, so the pointers kept in lines_
    // stay valid.
    return slabs_.back().get() + slab_used_;
}

bool RstDivideFullBuffer::hold_one_more(const char* where) {
    uint8_t* room = room_for_line(where);
    if (!room) {
        return false;
    }
    const int length = source()->read(room);
    if (length == 0) {
        release();
        return false;
    }
    try {
        lines_.push_back({room, int32_t(length)});
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    slab_used_ += line_bytes_ > 0 ? size_t(line_bytes_) : 1;
    return true;
}

int RstDivideFullBuffer::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    const size_t want = uint32_t(at);
    // In this variant lines_.size() is the next input line. Everything up to the wanted line is
    // read and kept, whichever reader asks first.
    while (want >= lines_.size() && attached_) {
        if (!hold_one_more("RstDivideFullBuffer::read()")) {
            return 0;
        }
    }
    release_if_complete();
    if (want >= lines_.size()) {
        return 0;
    }
    const Held& held = lines_[want];
    std::memcpy(line, held.bytes, size_t(held.length));
    ++at;
    return held.length;
}

uint32_t RstDivideFullBuffer::skip_for(uint32_t n, RstDivideReader* reader) {
    if (n == 0) {
        return 0;
    }
    int32_t& at = line_of(reader);
    const uint32_t from = uint32_t(at);
    const uint64_t target = uint64_t(from) + n;
    if (lines_.size() >= target) {
        at = int32_t(target);
        return n;
    }
    // With 10 lines held, a reader at 4 skipping 10 starts with 6 and reads 4 more. Had the input
    // ended at 12 lines, it would stop at 12 with a result of 8.
    uint32_t done = lines_.size() > from ? uint32_t(lines_.size() - from) : 0;
    while (attached_ && lines_.size() < target) {
        const bool behind = lines_.size() < from;
        if (!hold_one_more("RstDivideFullBuffer::skip()")) {
            break;
        }
        if (!behind) {
            ++done;
        }
    }
    release_if_complete();
    at = int32_t(lines_.size());
    return done;
}

// --- RstDividePageBuffer ----------------------------------------------------

RstDividePageBuffer::RstDividePageBuffer(RstRoot* input) : RstDivide(input) {
    input->header(header_);
}

RstDividePageBuffer* RstDividePageBuffer::create(RstRoot* input) {
    const char* where = "RstDividePageBuffer::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    // A page of unknown height would hand every reader an empty page.
    if (h.encoding_form != RST_FORM_RAW || h.height <= 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDividePageBuffer(input), guard);
}

bool RstDividePageBuffer::initiate() {
    const size_t height = size_t(header_.height);
    const size_t bytes = size_t(line_bytes_ > 0 ? line_bytes_ : 0);
    // Checked by division, as the product bytes * height could itself wrap and give too small a
    // page.
    if (bytes != 0 && height > SIZE_MAX / bytes) {
        rst_report(RST_E_NOMEM, "RstDividePageBuffer::initiate()");
        return false;
    }
    RstRead* in = source();
    RstStoredLines stored;
    // A page that already lies in memory (a node holding its raster) is
    // read where it lies: the input stays, and nothing is copied.
    const bool in_place = rst_lines_in_place(*in, line_bytes_, stored) && stored.count == height;
    if (!in_place) {
        page_ = rst_page_array<uint8_t>(bytes * height);
    }
    try {
        line_table_.resize(height);
    } catch (const std::bad_alloc&) {
        page_.reset();
        rst_report(RST_E_NOMEM, "RstDividePageBuffer::initiate()");
        return false;
    }
    if (!in_place && !page_) {
        rst_report(RST_E_NOMEM, "RstDividePageBuffer::initiate()");
        return false;
    }
    if (in_place) {
        for (size_t y = 0; y < height; ++y) {
            // These entries point into the input's own memory, so this path returns without
            // end_inputs(), and that memory must last as long as readers use the table.
            line_table_[y] = {stored.line(uint32_t(y)), line_bytes_};
        }
        return true;
    }
    for (size_t y = 0; y < height; ++y) {
        uint8_t* slot = page_.get() + y * bytes;
        const int count = in->read(slot);
        // A line of another length, or an input ending before the height its header gave, fails
        // initiate(). read_for() can therefore count on a full table.
        if (count != line_bytes_) {
            return false;
        }
        line_table_[y] = {slot, count};
    }
    // Done only after the last line is copied: from here on source() is not needed and header()
    // answers from header_.
    end_inputs();
    return true;
}

int RstDividePageBuffer::read_for(uint8_t* line, RstDivideReader* reader) {
    int32_t& at = line_of(reader);
    if (uint32_t(at) >= uint32_t(header_.height)) {
        return 0;
    }
    const Entry& entry = line_table_[size_t(at)];
    std::memcpy(line, entry.line, size_t(entry.length));
    ++at;
    return entry.length;
}

uint32_t RstDividePageBuffer::skip_for(uint32_t n, RstDivideReader* reader) {
    if (n == 0) {
        return 0;
    }
    int32_t& at = line_of(reader);
    const uint32_t height = uint32_t(header_.height);
    const uint32_t from = uint32_t(at);
    // Summed in 64 bits against wrapping. At height 100, a reader at 95 skipping 10 stops at 100
    // and reports 5.
    if (uint64_t(from) + n > height) {
        at = int32_t(height);
        return from < height ? height - from : 0;
    }
    at = int32_t(from + n);
    return n;
}

// --- RstDivideReader --------------------------------------------------------

RstDivideReader* RstDivideReader::create(RstDivide* divide) {
    RstInputGuard guard(divide);
    // Refused here because the reader's read, skip, reset and header all go through divide_
    // without a test.
    if (!divide) {
        rst_report(RST_E_INVALID, "RstDivideReader::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDivideReader(divide), guard);
}

void RstDivideReader::header(RstHeader& header) const {
    divide_->header(header);
}
