/*
 * Turns label runs and label words into scripted sources, and turns what a label node delivers
 * back into plain vectors that tests can compare. Run lines use 12-byte entries of value, first
 * and last column and close with an end entry, which the writing side appends and the reading side
 * checks and strips. Painting then brings runs into the same word-per-pixel layout as a label
 * raster, so results of both kinds can be set against each other. The readers record a test
 * failure for a missing node and return an empty result.
 */
#include "labels_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"

namespace labels_test {

using kv::test::set_bit;

namespace {

// Lays out one line as its runs and the end entry, so two runs take 36 bytes and an empty row 12.
std::vector<uint8_t> run_bytes(const LabelRuns& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 12);
    // data() of an empty vector may be null, which memcpy must not be given even for no bytes.
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 12);
    }
    const RstRunN end{0, RST_RUN_END, RST_RUN_END};
    std::memcpy(bytes.data() + runs.size() * 12, &end, 12);
    return bytes;
}

} // namespace

RstRoot* label_runs_source(int width, const std::vector<LabelRuns>& rows,
                           std::shared_ptr<kv::test::SourceLog> log,
                           const std::vector<size_t>& unended) {
    RstHeader h(width, int(rows.size()), 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    std::vector<std::vector<uint8_t>> lines;
    for (const LabelRuns& runs : rows) {
        lines.push_back(run_bytes(runs));
    }
    for (size_t y : unended) {
        // Cuts the end entry that run_bytes() always adds; an empty row is left with no bytes. A
        // row must exist and be listed once, since a second cut would take a run.
        lines[y].resize(lines[y].size() - 12);
    }
    return kv::test::ScriptedLines::create(h, std::move(lines), std::move(log));
}

RstRoot* label_raster_source(int width, int height, const std::vector<uint32_t>& words,
                             std::shared_ptr<kv::test::SourceLog> log) {
    RstHeader h(width, height, 32, 1, rst_color_type_none());
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> line(size_t(width) * 4);
        // The offset counts words, not bytes. The vector must hold width times height of them,
        // which is not checked.
        std::memcpy(line.data(), words.data() + size_t(y) * size_t(width), line.size());
        lines.push_back(std::move(line));
    }
    return kv::test::ScriptedLines::create(h, std::move(lines), std::move(log));
}

Raster bytes_raster(const std::vector<std::vector<uint8_t>>& rows) {
    // The first row sets the width, so the others must have the same length.
    Raster r(rows.empty() ? 0 : int(rows[0].size()), int(rows.size()), 8, 1);
    for (size_t y = 0; y < rows.size(); ++y) {
        std::memcpy(r.line(int(y)), rows[y].data(), rows[y].size());
    }
    return r;
}

std::vector<uint32_t> read_words(RstRoot* node) {
    std::vector<uint32_t> words;
    auto* reader = dynamic_cast<RstRead*>(node);
    if (!reader) {
        ADD_FAILURE() << "no node";
        return words;
    }
    RstHeader h(*node);
    // One word more than the width keeps the buffer from being empty at width 0.
    std::vector<uint32_t> line(size_t(h.width) + 1);
    for (int y = 0; y < h.height; ++y) {
        int n = reader->read(reinterpret_cast<uint8_t*>(line.data()));
        EXPECT_EQ(n, h.width * 4) << "row " << y;
        words.insert(words.end(), line.begin(), line.begin() + h.width);
    }
    return words;
}

std::vector<LabelRuns> read_label_runs(RstRoot* node) {
    std::vector<LabelRuns> rows;
    auto* reader = dynamic_cast<RstRead*>(node);
    if (!reader) {
        ADD_FAILURE() << "no node";
        return rows;
    }
    RstHeader h(*node);
    std::vector<RstRunN> line(size_t(reader->line_bytes()) / 12 + 1);
    for (int y = 0; y < h.height; ++y) {
        int n = reader->read(reinterpret_cast<uint8_t*>(line.data()));
        EXPECT_GE(n, 12) << "row " << y;
        EXPECT_EQ(n % 12, 0) << "row " << y;
        LabelRuns runs;
        // Stops at the end entry or after the entries delivered, so that leftovers of an earlier
        // row are not taken for runs.
        for (int i = 0; i < n / 12 && line[size_t(i)].first != RST_RUN_END; ++i) {
            runs.push_back(line[size_t(i)]);
        }
        // A shorter read has no last entry, and the index would fall below zero.
        if (n >= 12) {
            const RstRunN& end = line[size_t(n / 12 - 1)];
            EXPECT_TRUE(end.value == 0 && end.first == -1 && end.last == -1) << "row " << y;
        }
        rows.push_back(runs);
    }
    return rows;
}

std::vector<uint32_t> paint(const std::vector<LabelRuns>& rows, int width) {
    std::vector<uint32_t> words(rows.size() * size_t(width));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (const RstRunN& r : rows[y]) {
            // Last columns are inclusive and nothing is clipped: the runs must lie within the
            // width, or they would spill into other rows.
            for (int x = r.first; x <= r.last; ++x) {
                words[y * size_t(width) + size_t(x)] = r.value;
            }
        }
    }
    return words;
}

Raster mask_of(const std::vector<uint32_t>& words, int width, int height) {
    Raster out(width, height, 1, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Any label sets the pixel, so separate marks are no longer told apart.
            if (words[size_t(y) * size_t(width) + size_t(x)]) {
                set_bit(out, x, y);
            }
        }
    }
    return out;
}

std::string describe(const RstLabelRect& r) {
    std::ostringstream s;
    s << "{" << r.left << "," << r.right << "," << r.top << "," << r.bottom << "," << r.count
      << "}";
    return s.str();
}

std::string describe(const std::vector<RstLabelRect>& rects) {
    std::string s;
    for (const RstLabelRect& r : rects) {
        s += (s.empty() ? "" : " ") + describe(r);
    }
    return s;
}

} // namespace labels_test
