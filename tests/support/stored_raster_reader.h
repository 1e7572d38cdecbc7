// A reader over a raster's bytes that may answer stored_lines(), so that one
// chain can be run over the same page with its lines offered in place, offered
// through a copy, or kept back, and what it asked of its input compared.
#pragma once

#include <memory>

#include "tests/support/raster_rig.h"

namespace kv::test {

class StoredRasterReader : public RstRead {
public:
    enum Mode {
        hidden,      // stored_lines() answers false: every line must be read
        in_place,    // the raster's lines as they lie
        through_copy // the same lines, delivered through a copy_line
    };
    // The raster must outlive the pipeline; the log (optional) counts reads,
    // skips and resets.
    static StoredRasterReader* create(const Raster& raster, Mode mode,
                                      std::shared_ptr<SourceLog> log = nullptr);
    ~StoredRasterReader() override;

    void header(RstHeader& header) const override { header = raster_.header; }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return raster_.line_bytes; }
    bool stored_lines(RstStoredLines& lines) const override;

    // Lines delivered or skipped.
    uint32_t position() const { return next_; }

private:
    StoredRasterReader(const Raster& raster, Mode mode, std::shared_ptr<SourceLog> log)
        : raster_(raster), mode_(mode), log_(std::move(log)) {}

    const Raster& raster_;
    Mode mode_;
    std::shared_ptr<SourceLog> log_;
    uint32_t next_ = 0;
};

} // namespace kv::test
