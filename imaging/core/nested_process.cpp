/*
 * Cuts what one reader delivers into consecutive parts, counted in lines or in code bytes.
 * next_part() sets the counters, read() runs them down and returns 0 at the end of the part, and
 * the input simply continues into the next one. The code variant reads through a buffer because a
 * part may end in the middle of a block from the input.
 */
#include "imaging/core/nested_process.h"

#include <cstdlib>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

// Asks for at least one byte, since malloc(0) may return null and valid() would take that for a
// failed allocation.
RstCodeBuffer::RstCodeBuffer(RstRead* input)
    : input_(input), data_(static_cast<uint8_t*>(std::malloc(
                         size_t(input && input->line_bytes() > 0 ? input->line_bytes() : 1)))) {}

RstCodeBuffer::~RstCodeBuffer() {
    std::free(data_);
}

void RstNestedProcess::end(RstRoot* other) {
    const std::vector<RstRoot*>& users = live_users();
    if (users.size() == 2 && users[0] == other) {
        // Ending the second user can come back into this function with that user as `other`; it is
        // not users[0], so just its link is dropped. The call below then finds `other` as the last
        // live user.
        RstRoot* second = users[1];
        second->end();
    }
    RstProcess::end(other);
}

// --- RstNestedProcessRaw -------------------------------------------------------------

RstNestedProcessRaw::RstNestedProcessRaw(RstRoot* input, int lines_per_part)
    : RstNestedProcess(input) {
    RstHeader h(*input);
    lines_left_ = h.height;
    // Set before the first next_part() so that header() already gives the height of a full part.
    // No line is delivered until then, as part_lines_left_ is still 0.
    part_lines_ = lines_per_part < h.height ? lines_per_part : h.height;
}

RstNestedProcessRaw* RstNestedProcessRaw::create(RstRoot* input, int lines_per_part) {
    RstInputGuard guard(input);
    // The constructor dereferences the input, so this check has to come first.
    if (!rst_require_reader(input, "RstNestedProcessRaw::create()", lines_per_part != 0)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstNestedProcessRaw(input, lines_per_part), guard);
}

void RstNestedProcessRaw::header(RstHeader& header) const {
    input()->header(header);
    header.height = part_lines_;
}

bool RstNestedProcessRaw::next_part(int lines) {
    if (lines_left_ <= 0) {
        return false;
    }
    // The last part may be shorter: 25 lines in parts of 10 give 10, 10 and 5. Lines a caller
    // leaves unread stay in lines_left_ and fall to the next part.
    part_lines_ = part_lines_left_ = lines < lines_left_ ? lines : lines_left_;
    return true;
}

int RstNestedProcessRaw::read(uint8_t* line) {
    if (part_lines_left_ <= 0) {
        return 0;
    }
    --part_lines_left_;
    --lines_left_;
    return input_reader()->read(line);
}

uint32_t RstNestedProcessRaw::skip(uint32_t n) {
    // Clipped to the current part, so a skip cannot run into the lines of the next one.
    if (n > uint32_t(part_lines_left_ > 0 ? part_lines_left_ : 0)) {
        n = uint32_t(part_lines_left_ > 0 ? part_lines_left_ : 0);
    }
    part_lines_left_ -= int(n);
    lines_left_ -= int(n);
    return input_reader()->skip(n);
}

void RstNestedProcessRaw::reset() {
    // Puts back the lines this part has used up. With 25 lines, parts of 10 and 3 lines read of
    // the second part, lines_left_ goes from 12 to 15, and 25 - 15 = 10 lines are stepped over
    // below.
    lines_left_ += part_lines_ - part_lines_left_;
    part_lines_left_ = part_lines_;
    RstRead* input = input_reader();
    input->reset();
    // The input starts over at its first line: step over the parts before
    // this one, so that the part delivers its own lines again.
    RstHeader h(*input);
    uint32_t before = uint32_t(h.height - lines_left_);
    if (before > 0) {
        input->skip(before);
    }
}

// --- RstNestedProcessCode ------------------------------------------------------------

RstNestedProcessCode* RstNestedProcessCode::create(RstRoot* input, int bytes_per_part) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstNestedProcessCode::create()")) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstNestedProcessCode(input, bytes_per_part), guard);
}

bool RstNestedProcessCode::initiate() {
    // A constructor cannot return a failure, so the buffer's allocation is checked here, where
    // false makes create() return null.
    if (!code_.valid()) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
        return false;
    }
    return true;
}

bool RstNestedProcessCode::next_part(int bytes) {
    part_bytes_ = part_bytes_left_ = bytes;
    return true;
}

int RstNestedProcessCode::read(uint8_t* line) {
    int limit = line_bytes();
    // A part of 1500 bytes with lines of 1024 is delivered as 1024, 476 and then 0. Bytes the
    // buffer has fetched beyond the part wait there for the next one.
    if (limit > part_bytes_left_) {
        limit = part_bytes_left_;
    }
    int copied = 0;
    while (copied < limit) {
        int c = code_.take();
        if (c < 0) {
            break;
        }
        line[copied++] = uint8_t(c);
    }
    part_bytes_left_ -= copied;
    return copied;
}

void RstNestedProcessCode::reset() {
    part_bytes_left_ = part_bytes_;
    input_reader()->reset();
    // Bytes still held came from before the reset.
    code_.clear();
}
