/*
 * Serves a raster from memory line by line; read(), skip(), reset() and stored_lines() share the
 * one position next_, and the optional log records what the consumer called.
 */
#include "tests/support/stored_raster_reader.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/create.h"

namespace kv::test {

namespace {

void plain_copy(const uint8_t* src, uint8_t* dst, int bytes) {
    std::memcpy(dst, src, size_t(bytes));
}

} // namespace

StoredRasterReader* StoredRasterReader::create(const Raster& raster, Mode mode,
                                               std::shared_ptr<SourceLog> log) {
    RstNodePtr holder(new StoredRasterReader(raster, mode, std::move(log)));
    return rst_create_end<StoredRasterReader>(holder);
}

StoredRasterReader::~StoredRasterReader() {
    if (log_) {
        // The log is shared, so a holder that outlives the reader can still see that it was
        // deleted.
        log_->deleted = true;
    }
}

int StoredRasterReader::read(uint8_t* line) {
    if (next_ >= uint32_t(raster_.header.height)) {
        return 0;
    }
    std::memcpy(line, raster_.line(int(next_)), size_t(raster_.line_bytes));
    if (log_) {
        ++log_->reads;
        log_->lines.push_back(int(next_));
    }
    ++next_;
    return raster_.line_bytes;
}

uint32_t StoredRasterReader::skip(uint32_t n) {
    // next_ never passes the height, so the subtraction cannot wrap: with height 10 and next_ 8,
    // skip(5) moves 2 lines and returns 2.
    const uint32_t done = std::min(n, uint32_t(raster_.header.height) - next_);
    next_ += done;
    if (log_ && n != 0) {
        ++log_->skips;
        log_->skipped += done;
    }
    return done;
}

void StoredRasterReader::reset() {
    next_ = 0;
    if (log_) {
        ++log_->resets;
    }
}

bool StoredRasterReader::stored_lines(RstStoredLines& lines) const {
    if (mode_ == hidden || next_ >= uint32_t(raster_.header.height)) {
        return false;
    }
    // The offer starts at next_ and leaves it alone; the position moves on through read() or
    // skip().
    lines.first = raster_.line(int(next_));
    lines.step = raster_.line_bytes;
    lines.line_bytes = raster_.line_bytes;
    lines.count = uint32_t(raster_.header.height) - next_;
    lines.copy_line = mode_ == through_copy ? plain_copy : nullptr;
    return true;
}

} // namespace kv::test
