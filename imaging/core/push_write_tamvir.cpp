/*
 * Feeds lines to an encoding codec that writes through a stream over the writer's output. initiate
 * builds the output decorators, then makes and begins the codec, and write passes lines on up to
 * the height. In both, codec results below 1 stop the work, while those above 1 are reported and
 * let it go on.
 */
#include "imaging/core/push_write_tamvir.h"

#include "imaging/core/status.h"

RstPushWriteTamvir::RstPushWriteTamvir(OutputStorage* output, const RstHeader& header,
                                       int bit_reverse)
    : RstPushWrite(output, header, bit_reverse, 8192) {
    int64_t n = header.raw_line_bytes();
    line_bytes_ = n < 0 || n > INT32_MAX ? 0 : int(n);
    height_ = uint32_t(header.height > 0 ? header.height : 0);
}

RstPushWriteTamvir::~RstPushWriteTamvir() {
    release();
}

// instance_ is cleared before the codec's end is called, so a second release cannot end it twice.
// The stream is freed afterwards because the codec may still write to it.
void RstPushWriteTamvir::release() noexcept {
    if (RstInstanceTamvir* instance = instance_) {
        instance_ = nullptr;
        try {
            int r = instance->end(instance);
            if (r < 1) {
                rst_record_status(r);
            }
        } catch (const RstStatus& s) {
            rst_record_status(s.code());
        }
    }
    if (stream_) {
        stream_->free(stream_);
        stream_ = nullptr;
    }
}

void RstPushWriteTamvir::end() {
    // The codec's last bytes go into the buffer before the writer flushes it.
    release();
    RstPushWrite::end();
}

// The first call fixes the target, so it must follow the base initiate; earlier, the stream would
// miss the buffer and bit reverser.
RuvalinStream* RstPushWriteTamvir::stream() {
    if (!stream_) {
        stream_ = rstCreateStreamByRuvalinOutputStorage(output());
    }
    return stream_;
}

bool RstPushWriteTamvir::initiate() {
    if (!RstPushWrite::initiate()) {
        return false;
    }
    instance_ = make_instance();
    if (!instance_) {
        rst_report(RST_E_NOMEM, "RstPushWriteTamvir::initiate()");
        return false;
    }
    if (instance_->status != 1) {
        rst_report(instance_->status, "RstPushWriteTamvir::initiate()");
        if (instance_->status < 1) {
            return false;
        }
    }
    int r = begin_instance();
    if (r != 1) {
        rst_report(r, "RstPushWriteTamvir::initiate()");
        if (r < 1) {
            return false;
        }
    }
    return true;
}

int RstPushWriteTamvir::write(const uint8_t* line) {
    // A header height of 0 or less was stored as 0, so no line is accepted then.
    if (lines_written_ >= height_ || !instance_) {
        return 0;
    }
    int r = instance_->line(instance_, const_cast<uint8_t*>(line));
    if (r != 1) {
        rst_report(r, "RstPushWriteTamvir::write()");
        if (r <= 0) {
            return 0;
        }
    }
    ++lines_written_;
    return line_bytes_;
}
