// Helpers of the JBIG tests: generated pages, the engine driven over memory
// in both directions, stripe-marker positions and small stream edits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/bilevel/jbig_engine.h"
#include "imaging/bilevel/read_jbig.h"
#include "imaging/bilevel/write_jbig.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "tests/support/imaging/jbig_bytes_input.h"
#include "tests/support/raster_rig.h"

namespace jbig_test {

using Bytes = std::vector<uint8_t>;

// A 1-bit page, rows packed, first pixel in the most significant bit, 1 = black.
struct Page {
    uint32_t width = 0, height = 0;
    Bytes bits;
    size_t stride() const { return (width + 7) / 8; }
    const uint8_t* row(uint32_t y) const { return &bits[y * stride()]; }
    uint8_t* row(uint32_t y) { return &bits[y * stride()]; }
    void set(uint32_t x, uint32_t y) { row(y)[x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

// Text-like blocks, rules, blank bands and noise, so that every context,
// typical prediction and long white runs take part.
inline Page text_page(uint32_t width, uint32_t height, uint32_t seed = 7) {
    Page pg{width, height, Bytes(size_t((width + 7) / 8) * height)};
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < height; ++y) {
        if ((y / 40) % 3 == 2)
            continue;
        for (uint32_t x = 0; x < width; ++x) {
            bool ink = ((x / 7 + y / 9) % 5 == 0 && rng() % 16 < 12) || y % 97 == 0 ||
                       x % 211 == 3 || (y % 13 == 4 && rng() % 50 == 0);
            if (ink)
                pg.set(x, y);
        }
    }
    return pg;
}

// Columns of a given period: a page whose pixel x repeats pixel x - period,
// so that an encoder that moves the AT pixel moves it there.
inline Page column_page(uint32_t width, uint32_t height, uint32_t period) {
    Page pg{width, height, Bytes(size_t((width + 7) / 8) * height)};
    std::mt19937 rng(3);
    std::vector<int> pattern(period);
    for (uint32_t y = 0; y < height; ++y) {
        if (y % 3 == 0)
            for (auto& p : pattern)
                p = rng() % 2;
        for (uint32_t x = 0; x < width; ++x)
            if (pattern[x % period])
                pg.set(x, y);
    }
    return pg;
}

// Lines of glyph-like strokes in bands of 33 lines with 17 blank lines
// between them, below `top` blank lines: stripes often end in a blank band.
inline Page glyph_page(uint32_t width, uint32_t height, uint32_t top) {
    Page pg{width, height, Bytes(size_t((width + 7) / 8) * height)};
    uint32_t s = 77;
    auto rnd = [&] { return s = s * 1103515245u + 12345, s >> 16; };
    for (uint32_t y = top; y < height; ++y) {
        if ((y - top) % 50 > 32)
            continue;
        for (uint32_t x = width / 10; x < width - width / 10;) {
            uint32_t glyph = 18 + rnd() % 14;
            for (uint32_t i = 0; i < glyph && x + i < width; ++i)
                if ((rnd() % 5) < 2 || i % 7 < 2)
                    pg.set(x + i, y);
            x += glyph + 6 + rnd() % 10;
        }
    }
    return pg;
}

struct Engine {
    std::unique_ptr<RstJBIGEngine> e = std::make_unique<RstJBIGEngine>();
    RstJBIGEngine* operator->() { return e.get(); }
    RstJBIGEngine* get() { return e.get(); }
};

// Encoding settings; `before_line(engine, y)` may change the engine's state
// before line y is put (tests that code what our encoder never writes).
struct EncodeSettings {
    uint32_t l0 = 128;
    uint8_t options = 0;
    uint8_t mx = 0;
    uint32_t yd = 0; // 0: the page's height
    void (*before_line)(RstJBIGEngine*, uint32_t) = nullptr;
};

inline Bytes encode(const Page& pg, const EncodeSettings& s = {}) {
    Engine en;
    *en.e = RstJBIGEngine{};
    Bytes out;
    EXPECT_EQ(0u, rst_jbig_enc_init(en.get(), 0, 1, 4, sizeof(RstJBIGEngine)));
    rst_jbig_enc_set_output(
        en.get(), [](RstJBIGEngine*, uint8_t b, void* u) { static_cast<Bytes*>(u)->push_back(b); },
        &out);
    rst_jbig_set_size(en.get(), pg.width, s.yd ? s.yd : pg.height);
    rst_jbig_set_stripe_lines(en.get(), s.l0);
    rst_jbig_set_options(en.get(), s.options);
    rst_jbig_set_mx(en.get(), s.mx);
    EXPECT_EQ(0u, rst_jbig_enc_write_header(en.get()));
    EXPECT_EQ(0u, rst_jbig_enc_begin(en.get()));
    for (uint32_t y = 0; y < pg.height; ++y) {
        if (s.before_line)
            s.before_line(en.get(), y);
        EXPECT_EQ(0u, rst_jbig_enc_put_line(en.get(), pg.row(y)));
    }
    EXPECT_EQ(0u, rst_jbig_enc_end(en.get()));
    return out;
}

// The engine set up to decode `data` in `mode` from byte `from` on;
// `in.at` is the next byte it reads.
struct BytesDecoder {
    Engine en;
    kv::test::JbigBytesInput in;
    explicit BytesDecoder(const Bytes& data, int mode = 0, size_t from = 0) : in{&data, from} {
        *en.e = RstJBIGEngine{};
        rst_jbig_dec_init(en.get(), mode, 1, 4, sizeof(RstJBIGEngine));
        in.attach(en.get());
    }
    // The engine's input points into this record.
    BytesDecoder(const BytesDecoder&) = delete;
    BytesDecoder& operator=(const BytesDecoder&) = delete;
    RstJBIGEngine* operator->() { return en.get(); }
    RstJBIGEngine* get() { return en.get(); }
};

struct Decoded {
    uint32_t error = 0;
    uint32_t width = 0, height = 0; // the engine's XD and YD at the end
    uint32_t lines = 0;             // lines delivered
    Bytes bits;
};

// Decodes a whole single-plane stream with the engine, at most `max_lines`.
inline Decoded decode(const Bytes& data, uint32_t max_lines = 100000) {
    BytesDecoder en(data);
    Decoded d;
    rst_jbig_dec_read_header(en.get());
    rst_jbig_dec_begin(en.get());
    std::vector<uint8_t> line(RST_JBIG_LINE_BYTES);
    while (!rst_jbig_error(en.get()) && !rst_jbig_done(en.get()) && d.lines < max_lines) {
        if (rst_jbig_dec_get_line(en.get(), line.data()))
            break;
        d.bits.insert(d.bits.end(), line.begin(), line.begin() + (en->xd + 7) / 8);
        ++d.lines;
    }
    if (!rst_jbig_error(en.get()))
        rst_jbig_dec_end(en.get());
    d.error = rst_jbig_error(en.get());
    d.width = en->xd;
    d.height = en->yd;
    return d;
}

// Offsets just behind every ESC SDNORM (or SDRST) of a stream's stripes.
inline std::vector<size_t> stripe_ends(const Bytes& s, size_t from = RST_JBIG_BIH_SIZE) {
    std::vector<size_t> ends;
    for (size_t i = from; i + 1 < s.size(); ++i) {
        if (s[i] != 0xFF)
            continue;
        if (s[i + 1] == 0x02 || s[i + 1] == 0x03)
            ends.push_back(i + 2);
        ++i;
    }
    return ends;
}

inline void insert(Bytes& s, size_t at, const Bytes& what) {
    s.insert(s.begin() + long(at), what.begin(), what.end());
}

inline void put32(Bytes& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = uint8_t(v >> (24 - 8 * i));
}

inline Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

inline Bytes storage_bytes(MemoryOutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    Bytes bytes(size_t(in->size()));
    in->seek_from_begin(0);
    if (!bytes.empty())
        in->read(bytes.data(), int(bytes.size()));
    return bytes;
}

// A raster of the page under a 1-bit header of the given colour type.
inline kv::test::Raster page_raster(const Page& pg, const RstColorType* type) {
    kv::test::Raster r(int(pg.width), int(pg.height), 1, 1);
    r.header.color_type = type;
    r.bytes = pg.bits;
    return r;
}

// Writes a raster through a JBIG writer node; empty when no node was made.
template <class Writer, class Option>
Bytes write_jbig(const kv::test::Raster& r, const Option* option, int bit_reverse = 0) {
    MemoryOutputStorage storage;
    RstRoot* source = kv::test::raster_reader(r);
    RstWrite* w = Writer::create(source, &storage, option, bit_reverse);
    if (!w) {
        source->end();
        return {};
    }
    rst_drive_writer(*w);
    w->end();
    return storage_bytes(storage);
}

inline Bytes write_t85(const kv::test::Raster& r, const RstEncodeJBIGT85Option* option = nullptr,
                       int bit_reverse = 0) {
    return write_jbig<RstWriteJBIGT85>(r, option, bit_reverse);
}

inline Bytes write_t43(const kv::test::Raster& r, const RstEncodeJBIGT43Option* option = nullptr,
                       int bit_reverse = 0) {
    return write_jbig<RstWriteJBIGT43>(r, option, bit_reverse);
}

// Every line a JBIG reader node delivers (until a read gives 0) and its
// header; `node` is null when none was made.
struct ReadBack {
    bool node = false;
    RstHeader header;
    int line_bytes = 0;
    std::vector<Bytes> lines;
    Bytes joined() const {
        Bytes all;
        for (const Bytes& l : lines)
            all.insert(all.end(), l.begin(), l.end());
        return all;
    }
};

template <class Reader> ReadBack read_jbig(const Bytes& data, uint32_t max_lines = 1u << 20) {
    ReadBack rb;
    ByteArrayInputStorage in(data.data(), int(data.size()));
    RstRead* r = Reader::create(&in, nullptr);
    if (!r)
        return rb;
    rb.node = true;
    r->header(rb.header);
    rb.line_bytes = r->line_bytes();
    Bytes line(size_t(std::max(rb.line_bytes, 1)));
    while (rb.lines.size() < max_lines) {
        int n = r->read(line.data());
        if (n <= 0)
            break;
        EXPECT_EQ(rb.line_bytes, n);
        rb.lines.push_back(line);
    }
    r->end();
    return rb;
}

} // namespace jbig_test
