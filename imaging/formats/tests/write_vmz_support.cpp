/*
 * Drives a page source from its input to the finished page in one call and returns 1 for success,
 * otherwise the code of the RstStatus thrown on the way. write_page wraps a raster in a reader and
 * goes through write_node, which settles who deletes the input. The manager stays open throughout,
 * so the caller closes it before reading the document back with bytes_of.
 */
#include "imaging/formats/tests/write_vmz_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/core/node.h"
#include "imaging/core/status.h"

namespace vmz_write {

std::vector<uint8_t> bytes_of(MemoryOutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    std::vector<uint8_t> out(size_t(storage.size()));
    if (!in || !in->to_begin() || in->read(out.data(), int(out.size())) != int(out.size())) {
        ADD_FAILURE() << "memory storage cannot be read back";
        return {};
    }
    return out;
}

int status_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const RstStatus& status) {
        return status.code();
    }
    return 1;
}

RstWriteVMZSRCParam param(float dpi) {
    RstWriteVMZSRCParam p;
    p.x_resolution = p.y_resolution = dpi;
    return p;
}

int write_node(RstWriteVMZManager* manager, RstRoot* input, const RstWriteVMZSRCParam& p) {
    RstNodePtr source(input);
    return status_of([&] {
        RstWriteVMZSRC* node = rst_write_vmz_src_create(source.get(), manager, p);
        if (!node) {
            throw RstStatus(0);
        }
        // The node owns the input from here on. Were source still holding it, a throw from write()
        // would delete it twice; when create fails instead, source is left to delete it.
        source.release();
        RstNodePtr writer(node);
        while (node->write() != 0) {
        }
        // A 0 from write() only ends the loop; the page counts as written when the status is 1 as
        // well.
        if (node->status() != 1) {
            throw RstStatus(node->status());
        }
    });
}

int write_page(RstWriteVMZManager* manager, const kv::test::Raster& raster,
               const RstWriteVMZSRCParam& p, const RstColorType* type) {
    kv::test::Raster labelled = raster;
    if (type) {
        labelled.header.color_type = type;
    }
    // The reader reads the raster's bytes: the copy must outlive it, which
    // it does, since the page is written before returning.
    return write_node(manager, kv::test::raster_reader(labelled), p);
}

namespace {

class FailingReader : public RstRead {
public:
    FailingReader(const kv::test::Raster& raster, int good) : raster_(raster), good_(good) {}
    void header(RstHeader& h) const override { h = raster_.header; }
    int read(uint8_t* line) override {
        if (next_ >= good_) {
            // With the default observer this throws; the 0 below serves an observer that returns.
            // After reset() the same good lines come again before the next failure.
            rst_report(RST_E_BROKEN, "FailingReader::read()");
            return 0;
        }
        std::memcpy(line, raster_.line(next_++), size_t(raster_.line_bytes));
        return raster_.line_bytes;
    }
    void reset() override { next_ = 0; }
    int line_bytes() const override { return raster_.line_bytes; }

private:
    kv::test::Raster raster_;
    int good_;
    int next_ = 0;
};

} // namespace

RstRoot* failing_reader(const kv::test::Raster& raster, int good_lines) {
    return new FailingReader(raster, good_lines);
}

std::vector<uint8_t> coded_bytes(RstRoot* node) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& line : kv::test::drain_lines(node)) {
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

} // namespace vmz_write
