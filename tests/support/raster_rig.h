// The raster test rig: netpbm files to raw readers and nodes back to files,
// in-memory sources that count what is asked of them, run-length dumps, a
// status recorder, generated pages, and the path of the Python model of the
// scaling formulas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"

namespace kv::test {

// A whole raw raster in memory: `height` lines of `line_bytes` bytes.
struct Raster {
    RstHeader header;
    int line_bytes = 0;
    std::vector<uint8_t> bytes;

    Raster() = default;
    Raster(int width, int height, int bits, int samples);
    uint8_t* line(int y) { return bytes.data() + size_t(y) * size_t(line_bytes); }
    const uint8_t* line(int y) const { return bytes.data() + size_t(y) * size_t(line_bytes); }
};

// P4 (1 bit, 1 is black: gray-reverse), P5 (gray), P6 (RGB) and P7 (maxval
// 255, 1 to 4 samples; TUPLTYPE CMYK gives CMYK). Throws std::runtime_error.
Raster read_pnm(const std::string& path);
// P4 for 1 bit, P5 and P6 for 8-bit gray and RGB, P7 for the rest.
void write_pnm(const std::string& path, const Raster& raster);

// A reader over the raster's bytes; the raster must outlive the pipeline.
RstRoot* raster_reader(const Raster& raster);
// Every line a raw node delivers (its header's height, or until a read gives
// 0 when the height is 0). The node is not ended.
Raster drain(RstRoot* node);
// Every line of any node, each as long as its read said.
std::vector<std::vector<uint8_t>> drain_lines(RstRoot* node);
// Drains a node into a netpbm file and ends it.
void save_pnm(RstRoot* node, const std::string& path);

// Bilevel run-length lines: {first,last} pairs to line bytes (end pair added)
// and back to text such as "{8,11},{15,15}".
std::vector<uint8_t> runs_line(const std::vector<std::pair<int, int>>& runs);
std::string dump_runs(const uint8_t* line, int bytes);

// What a ScriptedLines source was asked to do; kept by the test, so it
// outlives the node.
struct SourceLog {
    int reads = 0; // read calls that delivered a line
    int resets = 0;
    int skips = 0; // skip calls
    uint64_t skipped = 0;
    std::vector<int> lines; // input line number of every delivered read
    bool deleted = false;
    // Set by the test: a read at the end fills the caller's line with 0xEE
    // before it returns 0, as a failing decoder may.
    bool scribble_at_end = false;
};

// An in-memory source of the given lines under a header (raw or run-length);
// `can_skip` false leaves skipping to the generic read-and-drop skip.
class ScriptedLines : public RstRead {
public:
    static ScriptedLines* create(const RstHeader& header, std::vector<std::vector<uint8_t>> lines,
                                 std::shared_ptr<SourceLog> log, bool can_skip = true);
    static ScriptedLines* create(const Raster& raster, std::shared_ptr<SourceLog> log);
    ~ScriptedLines() override;

    void header(RstHeader& header) const override { header = header_; }
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

private:
    ScriptedLines(const RstHeader& header, std::vector<std::vector<uint8_t>> lines,
                  std::shared_ptr<SourceLog> log, bool can_skip);

    RstHeader header_;
    std::vector<std::vector<uint8_t>> lines_;
    std::shared_ptr<SourceLog> log_;
    bool can_skip_;
    size_t next_ = 0;
    int line_bytes_ = 0;
};

// Failure reports return instead of throwing while it lives; every report is
// kept with its code and text.
class StatusRecorder {
public:
    StatusRecorder();
    ~StatusRecorder();
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    const std::vector<std::pair<int, std::string>>& reports() const;
    // The last report, or {1, ""} when there was none.
    std::pair<int, std::string> last() const;
    bool saw(int code, const std::string& text) const;
    void clear();

private:
    struct Observer;
    Observer* observer_;
    RstObserver* previous_;
};

// A deterministic page: smooth gradients, a few hard edges and dots.
Raster make_raster_page(int width, int height, int samples, uint32_t seed = 1);
// Uniform noise of the given depth (1 or 8 bits).
Raster make_noise(int width, int height, int bits, int samples, uint32_t seed);

// The Python model of the scaling formulas (tests/support/scale_model.py).
std::string scale_model_path();

} // namespace kv::test
