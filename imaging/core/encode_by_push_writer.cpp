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
    int size = input_reader()->line_bytes();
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
    pending_ = code_memory_.tell();
    return true;
}

int RstEncodeByPushWriter::read(uint8_t* line) {
    if (!push_writer_) {
        return 0;
    }
    RstRead* input = input_reader();
    int size = input->line_bytes();
    while (pending_ == 0) {
        if (input->read(scratch_) != size || push_writer_->write(scratch_) != size) {
            return 0;
        }
        pending_ = code_memory_.tell();
    }
    MemoryInputStorage view(code_memory_);
    view.seek_from_begin(delivered_);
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
    input_reader()->reset();
    rst_end_push_writer(push_writer_);
    push_writer_ = nullptr;
    code_memory_.to_begin();
    push_writer_ = create_push_writer();
    delivered_ = 0;
    pending_ = code_memory_.tell();
}
