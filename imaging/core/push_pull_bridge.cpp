/*
 * Pulls lines from a reader node and pushes them into a push writer until code bytes show up in
 * the storage. write measures progress by the storage's position alone, so bytes the writer still
 * buffers count only once they arrive there.
 */
#include "imaging/core/push_pull_bridge.h"

#include <cstdlib>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

// The cast is dereferenced at once, so the input must be a RstRead; create calls
// rst_require_reader first.
RstPushPullWriteBridge::RstPushPullWriteBridge(RstRoot* input, RstPushWrite* writer,
                                               OutputStorage* storage)
    : RstWrite(input), line_size_(dynamic_cast<RstRead*>(input)->line_bytes()),
      push_writer_(writer), storage_(storage) {}

// push_writer_ is null after a failed initiate, so the writer is then left to the caller.
RstPushPullWriteBridge::~RstPushPullWriteBridge() {
    std::free(scratch_);
    rst_end_push_writer(push_writer_);
}

RstPushPullWriteBridge* RstPushPullWriteBridge::create(RstRoot* input, RstPushWrite* writer,
                                                       OutputStorage* storage) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstPushPullWriteBridge::create()",
                            writer != nullptr && storage != nullptr)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPushPullWriteBridge(input, writer, storage), guard);
}

void RstPushPullWriteBridge::header(RstHeader& header) const {
    if (push_writer_) {
        push_writer_->header(header);
    }
}

bool RstPushPullWriteBridge::initiate() {
    scratch_ = static_cast<uint8_t*>(std::calloc(size_t(line_size_ > 0 ? line_size_ : 1), 1));
    if (!scratch_) {
        // The caller's holder still owns the writer.
        push_writer_ = nullptr;
        rst_report(RST_E_NOMEM, "RstPushPullWriteBridge::initiate()");
        return false;
    }
    return true;
}

int RstPushPullWriteBridge::write() {
    if (!push_writer_) {
        return 0;
    }
    const int before = position_ >= 0 ? position_ : storage_->tell();
    int now = before;
    RstRead* input = input_reader();
    while (input->read(scratch_) == line_size_) {
        if (push_writer_->write(scratch_) == 0) {
            break;
        }
        // Lines that only fill a buffer leave the position alone and the loop goes on; growth from
        // 100 to 8292 ends it and returns 8192.
        now = storage_->tell();
        if (now != before) {
            break;
        }
    }
    position_ = now;
    int grown = now - before;
    return grown > 0 ? grown : 0;
}
