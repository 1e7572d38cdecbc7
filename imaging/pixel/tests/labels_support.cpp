#include "labels_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"

namespace labels_test {

namespace {

void set_bit(Raster& r, int x, int y) {
    if (x >= 0 && y >= 0 && x < r.header.width && y < r.header.height) {
        r.line(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

bool bit(const Raster& r, int x, int y) {
    return r.line(y)[x / 8] & (0x80 >> (x % 8));
}

struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int below(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }
};

std::vector<uint8_t> run_bytes(const LabelRuns& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 12);
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 12);
    }
    const RstRunN end{0, RST_RUN_END, RST_RUN_END};
    std::memcpy(bytes.data() + runs.size() * 12, &end, 12);
    return bytes;
}

} // namespace

Raster bilevel(const std::vector<std::string>& rows, const RstColorType* type) {
    const int width = rows.empty() ? 0 : int(rows[0].size());
    Raster r(width, int(rows.size()), 1, 1);
    if (type) {
        r.header.color_type = type;
    }
    for (int y = 0; y < int(rows.size()); ++y) {
        for (int x = 0; x < int(rows[size_t(y)].size()); ++x) {
            if (rows[size_t(y)][size_t(x)] == '#') {
                set_bit(r, x, y);
            }
        }
    }
    return r;
}

Raster random_marks(int width, int height, uint32_t seed, int density) {
    Raster r(width, height, 1, 1);
    Random rnd{seed * 2654435761ull + 17};
    const int marks = 1 + density * (width * height) / 400;
    for (int m = 0; m < marks; ++m) {
        const int x = rnd.below(width + 4) - 2;
        const int y = rnd.below(height + 4) - 2;
        switch (rnd.below(6)) {
        case 0: { // a speck
            set_bit(r, x, y);
            break;
        }
        case 1: { // a filled block
            const int w = 1 + rnd.below(9), h = 1 + rnd.below(9);
            for (int j = 0; j < h; ++j) {
                for (int i = 0; i < w; ++i) {
                    set_bit(r, x + i, y + j);
                }
            }
            break;
        }
        case 2: { // a diagonal stroke, either way
            const int n = 2 + rnd.below(12), dx = rnd.below(2) ? 1 : -1;
            for (int i = 0; i < n; ++i) {
                set_bit(r, x + i * dx, y + i);
            }
            break;
        }
        case 3: { // a horizontal or vertical stroke of some thickness
            const int n = 2 + rnd.below(20), t = 1 + rnd.below(3);
            const bool across = rnd.below(2);
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < t; ++k) {
                    set_bit(r, across ? x + i : x + k, across ? y + k : y + i);
                }
            }
            break;
        }
        case 4: { // a ring
            const int w = 3 + rnd.below(8), h = 3 + rnd.below(8);
            for (int i = 0; i < w; ++i) {
                set_bit(r, x + i, y);
                set_bit(r, x + i, y + h - 1);
            }
            for (int j = 0; j < h; ++j) {
                set_bit(r, x, y + j);
                set_bit(r, x + w - 1, y + j);
            }
            break;
        }
        default: { // sparse dust: corner contacts
            for (int k = 0; k < 6; ++k) {
                set_bit(r, x + rnd.below(5), y + rnd.below(5));
            }
            break;
        }
        }
    }
    return r;
}

std::vector<Runs> runs_of(const Raster& packed) {
    std::vector<Runs> rows;
    for (int y = 0; y < packed.header.height; ++y) {
        Runs runs;
        for (int x = 0; x < packed.header.width;) {
            if (!bit(packed, x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < packed.header.width && bit(packed, end + 1, y)) {
                ++end;
            }
            runs.push_back({x, end});
            x = end + 1;
        }
        rows.push_back(runs);
    }
    return rows;
}

RstRoot* runs_source(const Raster& packed, std::shared_ptr<kv::test::SourceLog> log) {
    return runs_source(packed.header.width, runs_of(packed), packed.header.color_type,
                       std::move(log));
}

RstRoot* runs_source(int width, const std::vector<Runs>& rows, const RstColorType* type,
                     std::shared_ptr<kv::test::SourceLog> log, const std::vector<size_t>& unended) {
    RstHeader h(width, int(rows.size()), 1, 1, type ? type : rst_color_type_gray_reverse(),
                RST_ENCODE_RLE_BILEVEL);
    std::vector<std::vector<uint8_t>> lines;
    for (const Runs& runs : rows) {
        lines.push_back(kv::test::runs_line(runs));
    }
    for (size_t y : unended) {
        lines[y].resize(lines[y].size() - 8);
    }
    // A source of form 15 lines says it may deliver the most runs a line of
    // its width holds, as every such node does: the first line carries end
    // pairs up to that size.
    if (!lines.empty()) {
        const size_t most = size_t(rst_rle_max_bytes(width));
        while (lines[0].size() < most) {
            const std::vector<uint8_t> end = kv::test::runs_line({});
            lines[0].insert(lines[0].end(), end.begin(), end.end());
        }
    }
    return kv::test::ScriptedLines::create(h, std::move(lines), std::move(log));
}

RstRoot* label_runs_source(int width, const std::vector<LabelRuns>& rows,
                           std::shared_ptr<kv::test::SourceLog> log,
                           const std::vector<size_t>& unended) {
    RstHeader h(width, int(rows.size()), 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    std::vector<std::vector<uint8_t>> lines;
    for (const LabelRuns& runs : rows) {
        lines.push_back(run_bytes(runs));
    }
    for (size_t y : unended) {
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
        std::memcpy(line.data(), words.data() + size_t(y) * size_t(width), line.size());
        lines.push_back(std::move(line));
    }
    return kv::test::ScriptedLines::create(h, std::move(lines), std::move(log));
}

Raster bytes_raster(const std::vector<std::vector<uint8_t>>& rows) {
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
        for (int i = 0; i < n / 12 && line[size_t(i)].first != RST_RUN_END; ++i) {
            runs.push_back(line[size_t(i)]);
        }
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
            for (int x = r.first; x <= r.last; ++x) {
                words[y * size_t(width) + size_t(x)] = r.value;
            }
        }
    }
    return words;
}

Raster read_runs_packed(RstRoot* node) {
    RstHeader h(*node);
    Raster out(h.width, h.height, 1, 1);
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<RstRun> line(size_t(reader->line_bytes()) / 8 + 2);
    for (int y = 0; y < h.height; ++y) {
        int n = reader->read(reinterpret_cast<uint8_t*>(line.data()));
        EXPECT_GE(n, 8) << "row " << y;
        for (int i = 0; i < n / 8 && !rst_run_is_end(line[size_t(i)]); ++i) {
            EXPECT_LE(line[size_t(i)].first, line[size_t(i)].last);
            for (int x = line[size_t(i)].first; x <= line[size_t(i)].last; ++x) {
                EXPECT_TRUE(x >= 0 && x < h.width) << "run past the line, row " << y;
                set_bit(out, x, y);
            }
        }
    }
    return out;
}

Raster mask_of(const std::vector<uint32_t>& words, int width, int height) {
    Raster out(width, height, 1, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
