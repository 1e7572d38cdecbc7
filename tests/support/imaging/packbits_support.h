// Helpers of the code decoder tests (PackBits, Sun raster, CCITT, ...): a
// code reader over bytes in memory and a fixture that records reports
// instead of throwing.
#pragma once

#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "tests/support/files.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Delivers `code` in chunks of `chunk` bytes (the last one shorter) under a
// header, as a code reader over a strip does.
class ChunkReader : public RstRead {
public:
    ChunkReader(RstHeader h, Bytes code, int chunk)
        : h_(std::move(h)), code_(std::move(code)), chunk_(chunk) {}
    void header(RstHeader& h) const override { h = h_; }
    int read(uint8_t* line) override {
        size_t n = std::min(code_.size() - pos_, size_t(chunk_));
        if (n > 0) {
            std::memcpy(line, code_.data() + pos_, n);
        }
        pos_ += n;
        ++reads;
        return int(n);
    }
    void reset() override {
        pos_ = 0;
        ++resets;
    }
    int line_bytes() const override { return chunk_; }

    static ChunkReader* create(RstHeader h, Bytes code, int chunk = 8192) {
        RstNodePtr holder(new ChunkReader(std::move(h), std::move(code), chunk));
        return rst_create_end<ChunkReader>(holder);
    }

    int reads = 0;
    int resets = 0;

private:
    RstHeader h_;
    Bytes code_;
    int chunk_;
    size_t pos_ = 0;
};

// Reads every line of a reader into one vector per line.
inline std::vector<Bytes> read_all(RstRead* r, int max_lines = 1 << 20) {
    std::vector<Bytes> lines;
    Bytes line(size_t(std::max(r->line_bytes(), 1)));
    for (int i = 0; i < max_lines; ++i) {
        int n = r->read(line.data());
        if (n == 0) {
            break;
        }
        lines.emplace_back(line.begin(), line.begin() + n);
    }
    return lines;
}

// Folders, peer tools, files and PNM images come from the shared test support.
using kv::test::have_tool;
using kv::test::parse_pnm;
using kv::test::Pnm;
using kv::test::pnm_bytes;
using kv::test::read_bytes;
using kv::test::run_with_files;
using kv::test::TempDir;
using kv::test::write_bytes;

} // namespace codec_test
