/*
 * Pulls lines from the input, pushes them through a push writer into code_memory_ and hands the
 * resulting code out in chunks. delivered_ counts the bytes already handed out and pending_ those
 * still waiting; once pending_ is 0 the memory is rewound and further lines are pushed.
 */
#include "imaging/core/encode_by_push_writer.h"

#include <cstdlib>

#include "imaging/core/status.h"

RstEncodeByPushWriter::~RstEncodeByPushWriter() {
    // The writer may still write into the code memory while it ends.
    rst_end_push_writer(push_writer_);
    push_writer_ = nullptr;
    std::free(scratch_);
}

bool RstEncodeByPushWriter::initiate() {
    // Looked up once: a cast per line shows in the profile of a page.
    source_ = input_reader();
    if (!source_) {
        rst_report(RST_E_INVALID, "RstEncodeByPushWriter::initialize()");
        return false;
    }
    line_size_ = source_->line_bytes();
    const int size = line_size_;
    scratch_ = static_cast<uint8_t*>(std::calloc(size_t(size > 0 ? size : 1), 1));
    if (!scratch_) {
        rst_report(RST_E_NOMEM, "RstEncodeByPushWriter::initialize()");
        return false;
    }
    push_writer_ = create_push_writer();
    if (!push_writer_) {
        return false;
    }
    chunk_ = chunk_size();
    // Code the writer stored while being created is delivered before any input line is read.
    pending_ = code_memory_.tell();
    find_stored_lines();
    return true;
}

void RstEncodeByPushWriter::find_stored_lines() {
    in_place_ = rst_lines_in_place(*source_, line_size_, stored_);
    next_stored_ = 0;
}

const uint8_t* RstEncodeByPushWriter::next_line() {
    if (!in_place_) {
        return source_->read(scratch_) == line_size_ ? scratch_ : nullptr;
    }
    if (next_stored_ >= stored_.count || source_->skip(1) != 1) {
        return nullptr;
    }
    return stored_.line(next_stored_++);
}

int RstEncodeByPushWriter::read(uint8_t* line) {
    if (!push_writer_) {
        return 0;
    }
    // A line may yield no code yet, so lines are pushed until some appears. A short write ends the
    // output just as the last line does.
    while (pending_ == 0) {
        const uint8_t* next = next_line();
        if (!next || push_writer_->write(next) != line_size_) {
            return 0;
        }
        pending_ = code_memory_.tell();
    }
    MemoryInputStorage view(code_memory_);
    view.seek_from_begin(delivered_);
    // With chunk_ 4 and 10 bytes pending, three calls return 4, 4 and 2; the last one also rewinds
    // the memory, so that tell() counts the next code from 0.
    if (chunk_ < pending_) {
        view.read(line, chunk_);
        delivered_ += chunk_;
        pending_ -= chunk_;
        return chunk_;
    }
    int copied = view.read(line, pending_);
    code_memory_.to_begin();
    delivered_ = pending_ = 0;
    return copied;
}

uint32_t RstEncodeByPushWriter::skip(uint32_t) {
    rst_report(RST_E_UNSUPPORTED, "RstEncodeByPushWriter::skip()");
    return 0;
}

void RstEncodeByPushWriter::reset() {
    if (!source_) {
        input_reader()->reset();
    } else {
        source_->reset();
        find_stored_lines();
    }
    // The old writer may write while it ends, so the memory is rewound only afterwards.
    rst_end_push_writer(push_writer_);
    push_writer_ = nullptr;
    code_memory_.to_begin();
    push_writer_ = create_push_writer();
    delivered_ = 0;
    pending_ = code_memory_.tell();
}
