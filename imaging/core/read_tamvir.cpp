/*
 * Pulls raster lines out of a codec instance through its begin, line and end functions. The base
 * class calls begin lazily, when the header is first needed, and remembers the outcome. The
 * storage-backed class sets everything up in init(), in a fixed order: stream, rewind, end of the
 * old instance, new instance, description, line count; reset() takes the same path. In the other
 * direction, a record with the same three functions offers the node's own input to a consumer of
 * that interface.
 */
#include "imaging/core/read_tamvir.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/status.h"

RstReadTamvir::RstReadTamvir() {
    init_source();
}

RstReadTamvir::RstReadTamvir(RstRoot* input) : RstRead(input) {
    init_source();
}

void RstReadTamvir::init_source() {
    source_.record = {1, source_begin, source_line, source_end};
    source_.node = this;
}

RstReadTamvir::~RstReadTamvir() {
    if (instance_) {
        int r = end_instance();
        if (r < 1) {
            rst_record_status(r);
        }
    }
    lines_read_ = 0;
}

int RstReadTamvir::end_instance() {
    // The pointer is cleared before end runs, so a second call finds nothing and returns 1. The
    // base destructor relies on this when a derived destructor has already ended the instance.
    RstInstanceTamvir* instance = instance_;
    instance_ = nullptr;
    return instance && instance->end ? instance->end(instance) : 1;
}

bool RstReadTamvir::load_description() const {
    if (loaded_) {
        return !load_failed_;
    }
    // Both flags are set before begin is called, so a failure is remembered: later calls return
    // false without trying again until reload_description() or source_end() clears them.
    loaded_ = true;
    load_failed_ = true;
    if (!instance_) {
        header_ = RstHeaderTamvir();
        return false;
    }
    RstTamvirDescription d{};
    int r = instance_->begin(instance_, &d);
    // A result above 1 is reported, yet its description is still used; only results below 1 leave
    // an empty header.
    if (r != 1) {
        rst_report(r, "RstReadTamvir::header()");
        if (r < 1) {
            header_ = RstHeaderTamvir();
            return false;
        }
    }
    header_ = RstHeaderTamvir(d);
    load_failed_ = !header_.valid();
    return !load_failed_;
}

void RstReadTamvir::header(RstHeader& h) const {
    load_description();
    h = header_;
}

int RstReadTamvir::raw_line_bytes() const {
    int64_t n = header_.raw_line_bytes();
    return n < 0 || n > INT32_MAX ? 0 : int(n);
}

int RstReadTamvir::line_bytes() const {
    load_description();
    return raw_line_bytes();
}

int RstReadTamvir::read(uint8_t* line) {
    if (!load_description() || lines_read_ >= uint32_t(header_.height)) {
        return 0;
    }
    // Counted before the instance is asked, so a line that fails still uses up one of the header's
    // lines.
    ++lines_read_;
    int r = instance_->line(instance_, line);
    if (r != 1) {
        if (r < 1) {
            std::memset(line, 0, size_t(raw_line_bytes()));
        }
        rst_report(r, "RstReadTamvir::read()");
    }
    return r > 0 ? raw_line_bytes() : 0;
}

void RstReadTamvir::reset() {
    rst_report(RST_E_UNSUPPORTED, "RstReadTamvir::reset()");
}

int RstReadTamvir::source_begin(RstInstanceTamvir* record, void* description) {
    // The cast holds only while record is the first member of Source, because the consumer passes
    // back nothing but the record's address.
    auto* source = reinterpret_cast<Source*>(record);
    RstReadTamvir* node = source->node;
    if (node->inputs().empty() || !description) {
        return RST_E_INVALID;
    }
    node->source_header_ = RstHeaderTamvir(*rst_root_input(node));
    if (!node->source_header_.valid()) {
        return RST_E_HEADER;
    }
    node->source_header_.description(*static_cast<RstTamvirDescription*>(description));
    return 1;
}

int RstReadTamvir::source_line(RstInstanceTamvir* record, void* line) {
    RstReadTamvir* node = reinterpret_cast<Source*>(record)->node;
    auto* input = node->inputs().empty() ? nullptr : dynamic_cast<RstRead*>(node->inputs().front());
    return input && input->read(static_cast<uint8_t*>(line)) > 0 ? 1 : 0;
}

// Ending the record also clears the reader's own description state and line count, so its next
// header() or read() calls the instance's begin again.
int RstReadTamvir::source_end(RstInstanceTamvir* record) {
    RstReadTamvir* node = reinterpret_cast<Source*>(record)->node;
    node->loaded_ = false;
    node->load_failed_ = false;
    node->lines_read_ = 0;
    return 1;
}

RstReadRasterTamvir::RstReadRasterTamvir(InputStorage* storage) : window_(storage) {
    source_ = &window_;
}

RstReadRasterTamvir::~RstReadRasterTamvir() {
    // The instance may still hold the stream: it goes first.
    int r = end_instance();
    if (r < 1) {
        rst_record_status(r);
    }
    if (stream_) {
        stream_->free(stream_);
        stream_ = nullptr;
    }
}

bool RstReadRasterTamvir::init() {
    if (!stream_) {
        source_->to_begin();
        stream_ = rstCreateStreamByRuvalinInputStorage(source_);
        if (!stream_) {
            rst_report(RST_E_NOMEM, "RstRead23::init()");
            return false;
        }
    }
    // Runs on each init(), not just the first: the stream is kept across resets, and the new
    // instance has to start at its first byte.
    stream_->seek(stream_->handle, 0, 0);
    int ended = end_instance();
    if (ended < 1) {
        rst_record_status(ended);
    }
    RstInstanceTamvir* instance = create_instance();
    if (!instance) {
        rst_report(RST_E_NOMEM, "RstReadRasterTamvir::init()");
        return false;
    }
    // Stored before its status is checked, so that an instance refused below is still ended by the
    // next init() or the destructor.
    set_instance(instance);
    if (instance->status < 1) {
        rst_report(instance->status, "RstReadRasterTamvir::init()");
        return false;
    }
    // A new instance is begun before its first line.
    reload_description();
    if (!load_description()) {
        return false;
    }
    // A negative height becomes 0 here; cast directly, it would turn into a count of billions of
    // lines.
    remaining_ = uint32_t(std::max(tamvir_header().height, 0));
    status_ = 1;
    return true;
}

int RstReadRasterTamvir::read(uint8_t* line) {
    bool zero_filled = false;
    // remaining_ is 0 until an init() has succeeded, so the instance is not dereferenced before
    // there is one.
    return remaining_ == 0 ? 0 : read_with(line, instance()->line, &zero_filled);
}

int RstReadRasterTamvir::read_with(uint8_t* line, int (*line_function)(RstInstanceTamvir*, void*),
                                   bool* zero_filled) {
    *zero_filled = false;
    if (remaining_ == 0) {
        return 0;
    }
    --remaining_;
    int n = raw_line_bytes();
    if (status_ > 0) {
        int r = line_function(instance(), line);
        if (r == -3) {
            r = -4;
        }
        status_ = r;
        if (r > 0) {
            if (r != 1) {
                rst_report(r, "RstReadTamvir::read()");
            }
            return n;
        }
    }
    std::memset(line, 0, size_t(n));
    *zero_filled = true;
    rst_report(status_, "RstReadTamvir::read()");
    return n;
}

uint32_t RstReadRasterTamvir::skip(uint32_t n) {
    return RstRead::skip(std::min(n, remaining_));
}
