// The LZW engine in both flavours against an encoder written here from the
// rules of each format (code widths, early change, sub-blocks), and on
// hand-made code streams for the cases encoders rarely make.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/tiff/lzw_decoder.h"

namespace {

// Codes packed most significant bit first (TIFF) or least (GIF).
class CodeWriter {
public:
    explicit CodeWriter(bool lsb) : lsb_(lsb) {}
    void put(int code, int width) {
        if (lsb_) {
            buffer_ |= uint64_t(code) << bits_;
            bits_ += width;
            while (bits_ >= 8) {
                out_.push_back(uint8_t(buffer_));
                buffer_ >>= 8;
                bits_ -= 8;
            }
        } else {
            buffer_ = buffer_ << width | uint64_t(code);
            bits_ += width;
            while (bits_ >= 8) {
                out_.push_back(uint8_t(buffer_ >> (bits_ - 8)));
                bits_ -= 8;
            }
        }
    }
    std::vector<uint8_t> finish() {
        if (bits_ > 0) {
            out_.push_back(lsb_ ? uint8_t(buffer_) : uint8_t(buffer_ << (8 - bits_)));
        }
        bits_ = 0;
        return out_;
    }

private:
    bool lsb_;
    uint64_t buffer_ = 0;
    int bits_ = 0;
    std::vector<uint8_t> out_;
};

// GIF image data: the codes in sub-blocks of a length byte and at most 255
// bytes, ended by a block of length 0.
std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& codes, size_t block = 255) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < codes.size(); i += block) {
        size_t n = std::min(block, codes.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), codes.begin() + long(i), codes.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

// An encoder as each format's writers code: the width a code is written in
// grows once the table holds as many entries as the decoder needs to see
// the wider codes (one early for TIFF); TIFF clears before its table is
// full, GIF (with `gif_clears` false) goes on with the full table.
std::vector<uint8_t> encode(const std::vector<uint8_t>& data, int code_size, bool tiff,
                            bool gif_clears = true) {
    const int clear = 1 << code_size, end = clear + 1;
    const int initial = code_size == 1 ? 3 : code_size + 1;
    int width = initial, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    CodeWriter w(!tiff);
    auto limit = [&] { return tiff ? (1 << width) - 1 : 1 << width; };
    auto emit = [&](int code) {
        w.put(code, width);
        if (next >= limit() && width < 12) {
            ++width;
        }
    };
    auto reset = [&] {
        table.clear();
        width = initial;
        next = clear + 2;
    };
    emit(clear);
    int prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        auto it = table.find({prefix, data[i]});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4096 && !(tiff && next >= 4094)) {
            table[{prefix, data[i]}] = next++;
        } else if (tiff || gif_clears) {
            emit(clear);
            reset();
        }
        prefix = data[i];
    }
    emit(prefix);
    emit(end);
    std::vector<uint8_t> codes = w.finish();
    return tiff ? codes : sub_blocks(codes);
}

// Decodes `lines` lines of `line_size` bytes; the line results in `results`.
std::vector<uint8_t> decode(const std::vector<uint8_t>& stream, int line_size, int lines,
                            int code_size, int variant, std::vector<int>* results = nullptr,
                            int first_line = 0, int* create_status = nullptr) {
    ByteArrayInputStorage storage(stream.data(), int(stream.size()));
    RuvalinStream* s = rstCreateStreamByRuvalinInputStorage(&storage);
    RstTamvirDescription d{line_size, first_line + lines, (8u << 16) | 72u, RST_TAMVIR_FLAGS,
                           nullptr};
    RstInstanceTamvir* lzw =
        rst_lzw_decoder_create(s, first_line, lines, &d, line_size, code_size, variant, 0);
    if (create_status) {
        *create_status = lzw->status;
    }
    std::vector<uint8_t> out;
    RstTamvirDescription got{};
    if (lzw->begin(lzw, &got) == 1) {
        std::vector<uint8_t> line(static_cast<size_t>(line_size));
        for (int y = 0; y < got.height; ++y) {
            int r = lzw->line(lzw, line.data());
            if (results) {
                results->push_back(r);
            }
            if (r != 1) {
                break;
            }
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    lzw->end(lzw);
    s->free(s);
    return out;
}

std::vector<uint8_t> sample_data(size_t n, uint32_t seed, int alphabet) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Runs and repeats, so that strings of every length occur.
        v[i] = uint8_t((seed >> 16) % uint32_t(alphabet));
        if ((seed >> 8) % 5 == 0 && i > 0) {
            v[i] = v[i - 1];
        }
    }
    return v;
}

TEST(LZWDecoder, RoundTripsCrossEveryCodeWidth) {
    struct Case {
        const char* name;
        int code_size;
        bool tiff;
        bool gif_clears;
        size_t bytes;
        int alphabet;
    };
    const Case cases[] = {
        {"TIFF", 8, true, true, 60000, 256},
        {"TIFF, few values", 8, true, true, 60000, 3},
        {"GIF, 8 bits", 8, false, true, 60000, 256},
        {"GIF, 2 bits", 2, false, true, 40000, 4},
        {"GIF, 1 bit", 1, false, true, 20000, 2},
        {"GIF, a full table without clear", 8, false, false, 200000, 200},
        // Megabytes of strings between clears, more than the decoder keeps
        // of its output: the strings it no longer holds are walked from the
        // table.
        {"TIFF, one value over megabytes", 8, true, true, 1500000, 1},
        {"GIF, a full table without clear over megabytes", 8, false, false, 1500000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = sample_data(c.bytes, 7, c.alphabet);
        std::vector<uint8_t> code = encode(data, c.code_size, c.tiff, c.gif_clears);
        const int line = 100;
        std::vector<int> results;
        std::vector<uint8_t> got = decode(code, line, int(data.size()) / line, c.code_size,
                                          c.tiff ? RST_LZW_TIFF : RST_LZW_GIF, &results);
        data.resize(got.size());
        EXPECT_EQ(got.size(), c.bytes / line * line);
        EXPECT_TRUE(got == data);
        // The other flavour's widths do not fit the data.
        if (c.code_size == 8 && c.gif_clears) {
            std::vector<uint8_t> wrong =
                decode(code, line, int(c.bytes) / line, 8, c.tiff ? RST_LZW_GIF : RST_LZW_TIFF);
            EXPECT_FALSE(wrong.size() == got.size() && wrong == got);
        }
    }
}

TEST(LZWDecoder, WidthsGrowAfterEntry510ForTIFFAnd511ForGIF) {
    // Every code a new two-byte entry: code j (from the second on) adds
    // entry 256 + j. The code after the growing entry is the first wide one.
    for (bool tiff : {true, false}) {
        SCOPED_TRACE(tiff ? "TIFF" : "GIF");
        CodeWriter w(!tiff);
        w.put(256, 9);
        std::vector<uint8_t> want;
        int next = 258;
        for (int j = 0; j < 300; ++j) {
            const int code = j % 200;
            want.push_back(uint8_t(code));
            const bool wide = next > (tiff ? 510 : 511);
            w.put(code, wide ? 10 : 9);
            if (j > 0) {
                ++next;
            }
        }
        w.put(257, 10);
        std::vector<uint8_t> codes = w.finish();
        std::vector<uint8_t> stream = tiff ? codes : sub_blocks(codes);
        EXPECT_EQ(decode(stream, 300, 1, 8, tiff ? RST_LZW_TIFF : RST_LZW_GIF), want);
    }
}

TEST(LZWDecoder, HandMadeStreams) {
    struct Case {
        const char* name;
        int code_size;
        int variant;
        std::vector<std::pair<int, int>> codes; // code, width
        int line_size;
        int lines;
        std::vector<uint8_t> want;
        std::vector<int> results;
    };
    const int T = RST_LZW_TIFF, G = RST_LZW_GIF;
    const Case cases[] = {
        {"code size 1 starts at 3 bits",
         1,
         G,
         {{2, 3}, {1, 3}, {0, 3}, {1, 3}, {3, 3}},
         3,
         1,
         {1, 0, 1},
         {1}},
        {"the code of the entry being made (KwKwK)",
         8,
         T,
         {{256, 9}, {'a', 9}, {258, 9}, {257, 9}},
         3,
         1,
         {'a', 'a', 'a'},
         {1}},
        {"100 equal bytes on one line",
         8,
         T,
         {{256, 9},
          {7, 9},
          {258, 9},
          {259, 9},
          {260, 9},
          {261, 9},
          {262, 9},
          {263, 9},
          {264, 9},
          {265, 9},
          {266, 9},
          {257, 9}},
         55,
         1,
         std::vector<uint8_t>(55, 7),
         {1}},
        {"an end code before the line is full",
         8,
         T,
         {{256, 9}, {'a', 9}, {257, 9}},
         4,
         1,
         {},
         {-3}},
        {"a code the table does not hold yet",
         8,
         T,
         {{256, 9}, {'a', 9}, {300, 9}},
         4,
         1,
         {},
         {-3}},
        {"a first code after clear that is no literal", 8, G, {{256, 9}, {300, 9}}, 1, 1, {}, {-3}},
        {"the data end before the line is full", 8, T, {{256, 9}, {'a', 9}}, 4, 1, {}, {-3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeWriter w(c.variant == G);
        for (auto [code, width] : c.codes) {
            w.put(code, width);
        }
        std::vector<uint8_t> codes = w.finish();
        std::vector<uint8_t> stream = c.variant == G ? sub_blocks(codes) : codes;
        std::vector<int> results;
        EXPECT_EQ(decode(stream, c.line_size, c.lines, c.code_size, c.variant, &results), c.want);
        EXPECT_EQ(results, c.results);
    }
}

TEST(LZWDecoder, LinesSkippedAtCreationAndBadArguments) {
    std::vector<uint8_t> data = sample_data(1000, 3, 256);
    std::vector<uint8_t> code = encode(data, 8, true);
    // Two lines of 100 skipped; at most the lines the height leaves.
    std::vector<uint8_t> got = decode(code, 100, 20, 8, RST_LZW_TIFF, nullptr, 2);
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin() + 200, data.end()));

    ByteArrayInputStorage storage(code.data(), int(code.size()));
    RuvalinStream* s = rstCreateStreamByRuvalinInputStorage(&storage);
    RstTamvirDescription d{100, 10, (8u << 16) | 72u, RST_TAMVIR_FLAGS, nullptr};
    struct Bad {
        int first, lines, line_size, code_size;
    };
    for (Bad b : {Bad{-1, 1, 100, 8}, Bad{0, 0, 100, 8}, Bad{0, 1, 0, 8}, Bad{0, 1, 100, 0},
                  Bad{0, 1, 100, 9}}) {
        RstInstanceTamvir* lzw =
            rst_lzw_decoder_create(s, b.first, b.lines, &d, b.line_size, b.code_size, 1, 0);
        EXPECT_EQ(lzw->status, -2);
        uint8_t line[100];
        EXPECT_EQ(lzw->line(lzw, line), -2);
        lzw->end(lzw);
    }
    s->free(s);
}

} // namespace
