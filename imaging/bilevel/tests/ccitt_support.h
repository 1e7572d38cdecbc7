// Helpers of the CCITT and PackBits tests: generated bilevel pages, a reader
// node over a page, and drivers that run an encoder or a decoder node to its
// end while checking every read against the node's line_bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/memory_storage.h"
#include "imaging/tiff/write_tiff.h"
#include "tests/support/imaging/packbits_support.h"

#include <memory>

namespace ccitt_test {

using Bytes = std::vector<uint8_t>;
using codec_test::ChunkReader;

// A 1-bit page, rows packed most significant bit first, 1 = black.
struct Page {
    int width = 0;
    int height = 0;
    Bytes bits;
    // Rounds up to whole bytes: width 13 gives 2, width 16 also gives 2.
    int row_bytes() const { return (width + 7) / 8; }
    // Pixel 9 is bit 6 of the row's second byte. Neither this nor set checks its arguments, so x
    // and y must lie inside the page.
    bool get(int x, int y) const {
        return bits[size_t(y * row_bytes() + x / 8)] >> (7 - x % 8) & 1;
    }
    // Only ORs a bit in, so a pixel once black stays black; pages are built up from blank_page.
    void set(int x, int y) { bits[size_t(y * row_bytes() + x / 8)] |= uint8_t(0x80 >> (x % 8)); }
    Bytes row(int y) const {
        return Bytes(bits.begin() + y * row_bytes(), bits.begin() + (y + 1) * row_bytes());
    }
};

// Pad bits start at zero and the generators below set pixels only at x < width, so they stay zero.
// Tests that compare whole rows without masking rely on that.
inline Page blank_page(int width, int height) {
    Page p;
    p.width = width;
    p.height = height;
    p.bits.assign(size_t(p.row_bytes() * height), 0);
    return p;
}

// Text-like: rows of glyph boxes with strokes, an all-black and an all-white
// line, single pixels and the line's last pixel set here and there.
inline Page text_page(int width, int height, unsigned seed = 1) {
    Page p = blank_page(width, height);
    // The standard fixes the output of mt19937, and the code uses its raw values instead of a
    // distribution, so a seed gives the same page with each standard library.
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        // Text rows repeat every 24 lines: 0 to 17 carry glyphs, 18 to 23 are the white gap
        // between rows.
        int band = y % 24;
        if (y % 37 == 5) {
            for (int x = 0; x < width; ++x) {
                p.set(x, y);
            }
            continue;
        }
        if (y % 37 == 6 || band > 17) {
            continue;
        }
        for (int x = 0; x < width;) {
            // Glyphs are 4 to 12 pixels wide, with gaps of 1 to 4 after them.
            int glyph = 4 + int(rng() % 9);
            for (int i = 0; i < glyph && x + i < width; ++i) {
                unsigned r = rng();
                // The two top and two bottom lines of a glyph row are black at about one pixel in
                // three. Between them columns 1, 4, 7 and so on of a glyph stay white and the
                // others are black three times in four, which leaves short vertical strokes.
                if ((band < 2 || band > 15) ? (r % 3 == 0) : (r % 4 != 0 && (i % 3 != 1))) {
                    p.set(x + i, y);
                }
            }
            x += glyph + 1 + int(rng() % 4);
        }
        // Makes a run end exactly at the line's last pixel, where there is no white run to follow.
        // Lines skipped above, such as 20 in the gap, do not get it.
        if (y % 5 == 0) {
            p.set(width - 1, y);
        }
    }
    return p;
}

// Random pixels of the given density of black (per mille).
inline Page noise_page(int width, int height, unsigned seed, int density) {
    Page p = blank_page(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The remainder runs from 0 to 999, so density 0 gives a white page and 1000 a black
            // one.
            if (int(rng() % 1000) < density) {
                p.set(x, y);
            }
        }
    }
    return p;
}

// Delivers a page's packed rows (reversed gray, 1 = black); `short_by` rows
// fewer than the header says.
class PageReader : public RstRead {
public:
    PageReader(const Page& page, int short_by) : page_(page), short_by_(short_by) {}
    void header(RstHeader& h) const override {
        h = RstHeader(page_.width, page_.height, 1, 1, rst_color_type_gray_reverse());
    }
    int read(uint8_t* line) override {
        // Rows can end early while header still announces the full height: with 60 rows and
        // short_by 2, read delivers 58 and then gives 0.
        if (y_ >= page_.height - short_by_) {
            return 0;
        }
        std::memcpy(line, page_.bits.data() + y_ * page_.row_bytes(), size_t(page_.row_bytes()));
        ++y_;
        return page_.row_bytes();
    }
    uint32_t skip(uint32_t n) override {
        // Limited to the rows left in the page, so y_ does not pass the height and the unsigned
        // difference cannot wrap.
        uint32_t m = std::min<uint32_t>(n, uint32_t(page_.height - y_));
        y_ += int(m);
        return m;
    }
    void reset() override { y_ = 0; }
    int line_bytes() const override { return page_.row_bytes(); }

    static PageReader* create(const Page& page, int short_by = 0) {
        RstNodePtr holder(new PageReader(page, short_by));
        return rst_create_end<PageReader>(holder);
    }

private:
    Page page_;
    int short_by_;
    int y_ = 0;
};

// Every read of an encoder until it gives 0, each checked against line_bytes.
inline Bytes drain(RstRead* node, std::vector<int>* sizes = nullptr) {
    Bytes out;
    int lb = node->line_bytes();
    // The 64 bytes after line_bytes are a guard zone filled with 0xEE; a read that changes one of
    // them has written too far.
    Bytes buf(size_t(lb) + 64, 0xEE);
    // The limit on reads ends the loop even if a node never gives 0, so the test finishes instead
    // of hanging.
    for (int guard = 0; guard < 1 << 22; ++guard) {
        int n = node->read(buf.data());
        EXPECT_LE(n, lb);
        for (size_t i = size_t(lb); i < buf.size(); ++i) {
            EXPECT_EQ(buf[i], 0xEE) << "written past line_bytes";
        }
        if (n <= 0) {
            break;
        }
        if (sizes) {
            sizes->push_back(n);
        }
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

enum class Kind { MH, MR, MMR };

inline int form_of(Kind k) {
    return k == Kind::MH ? RST_ENCODE_MH : k == Kind::MR ? RST_ENCODE_MR : RST_ENCODE_MMR;
}

// Encodes a page with the given option (null: the coder's default).
inline Bytes encode(const Page& page, Kind kind, const RstCCITTBWOption* option = nullptr) {
    RstRoot* src = PageReader::create(page);
    RstNodePtr node;
    if (kind == Kind::MH) {
        node.reset(RstEncodeMH::create(src, static_cast<const RstMHOption*>(option)));
    } else if (kind == Kind::MR) {
        node.reset(RstEncodeMR::create(src, static_cast<const RstMROption*>(option)));
    } else {
        node.reset(RstEncodeMMR::create(src, static_cast<const RstMMROption*>(option)));
    }
    EXPECT_TRUE(node);
    if (!node) {
        // When create gives no node, nothing else has ended the source, so it is ended here.
        src->end();
        return {};
    }
    return drain(node.as<RstRead>());
}

// Packs a run list into a row, checking that it is well formed.
inline Bytes runs_to_row(const uint8_t* line, int bytes, int width) {
    // Each run takes 8 bytes, first and last pixel inclusive, and a run with first = -1 closes the
    // list. For width 13, the runs {3, 7} and {-1, -1} are 16 bytes and give the row 1F 00.
    Bytes row(size_t((width + 7) / 8), 0);
    EXPECT_EQ(bytes % 8, 0);
    const auto* runs = reinterpret_cast<const RstRun*>(line);
    int n = bytes / 8;
    EXPECT_GE(n, 1);
    if (n < 1) {
        return row;
    }
    EXPECT_EQ(runs[n - 1].first, -1);
    // Starting at -2 lets the first run begin at pixel 0. After {3, 7} the next run must begin at
    // 9 or later, because one at 8 would touch and should have been part of the same run.
    int32_t previous = -2;
    for (int i = 0; i < n - 1; ++i) {
        EXPECT_GT(runs[i].first, previous + 1) << "runs out of order or touching";
        EXPECT_LE(runs[i].first, runs[i].last);
        EXPECT_GE(runs[i].first, 0);
        EXPECT_LT(runs[i].last, width);
        previous = runs[i].last;
        // The bounds are clamped because the checks above only record a failure and go on; a bad
        // run must not write outside the row.
        for (int x = std::max(0, runs[i].first); x <= std::min(runs[i].last, width - 1); ++x) {
            row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return row;
}

struct Decoded {
    std::vector<Bytes> rows;
    int reads = 0; // reads that delivered a line
};

// Decodes `code` as a strip of a page of the given size, `chunk` bytes per
// read of the code reader.
inline Decoded decode(Kind kind, int width, int height, const Bytes& code,
                      const RstCCITTBWOption* option = nullptr, int chunk = 8192) {
    Decoded d;
    // The header's form has to match the decoder chosen below, which is why both come from kind.
    RstHeader h(width, height, 1, 1, rst_color_type_gray_reverse(), form_of(kind));
    RstRoot* src = ChunkReader::create(h, code, chunk);
    RstNodePtr node;
    if (kind == Kind::MH) {
        node.reset(RstDecodeMH::create(src, static_cast<const RstMHOption*>(option)));
    } else if (kind == Kind::MR) {
        node.reset(RstDecodeMR::create(src, static_cast<const RstMROption*>(option)));
    } else {
        node.reset(RstDecodeMMR::create(src, static_cast<const RstMMROption*>(option)));
    }
    EXPECT_TRUE(node);
    if (!node) {
        src->end();
        return d;
    }
    auto* r = node.as<RstRead>();
    int lb = r->line_bytes();
    EXPECT_EQ(lb, int(rst_rle_max_bytes(width)));
    Bytes buf(size_t(lb) + 64, 0xEE);
    // Two reads more than the page has rows, so that a decoder which goes on past the last row is
    // caught by the count check after the loop.
    for (int y = 0; y < height + 2; ++y) {
        int n = r->read(buf.data());
        EXPECT_LE(n, lb);
        for (size_t i = size_t(lb); i < buf.size(); ++i) {
            EXPECT_EQ(buf[i], 0xEE) << "decoder wrote past line_bytes";
        }
        if (n <= 0) {
            break;
        }
        ++d.reads;
        d.rows.push_back(runs_to_row(buf.data(), n, width));
    }
    EXPECT_LE(d.reads, height);
    return d;
}

// Rows are whole bytes, so the joined result lines up with Page::bits and can be compared
// directly.
inline Bytes join(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& r : rows) {
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

inline std::string hex(const Bytes& b) {
    std::string s;
    // Room for a space, two digits and the closing zero.
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// What a test needs of a one-strip TIFF: the first IFD's coding fields and
// the bytes of its strips, joined.
struct TiffStrip {
    // A field whose tag is absent keeps its value from here; for FillOrder that is 1, the default
    // TIFF gives it.
    uint32_t width = 0, height = 0, compression = 0, photometric = 0, fill_order = 1;
    uint32_t t4 = 0, t6 = 0, strips = 0;
    Bytes data;
};

inline bool parse_tiff(const Bytes& b, TiffStrip& t) {
    if (b.size() < 8) {
        return false;
    }
    bool le = b[0] == 'I';
    auto u16 = [&](size_t at) -> uint32_t {
        // Reads past the end give 0 instead of touching memory outside the buffer, so a cut-off
        // directory yields entries with tag 0, which the switch ignores.
        return at + 2 > b.size() ? 0 : le ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return at + 4 > b.size() ? 0
               : le ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                          uint32_t(b[at + 3]) << 24
                    : uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                          uint32_t(b[at + 3]);
    };
    size_t ifd = u32(4);
    uint32_t n = u16(ifd);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < n; ++i) {
        // The directory starts with a 2-byte count, followed by entries of 12 bytes each: tag,
        // type, count, and a value or its offset.
        size_t e = ifd + 2 + 12 * i;
        uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        auto value = [&](uint32_t k) {
            size_t size = type == 3 ? 2 : 4;
            // Values that fit in 4 bytes stand in the entry itself, larger ones at the offset
            // stored there. Two SHORTs (type 3) take 4 bytes and are read at e + 8 and e + 10;
            // three take 6 and are read through the offset.
            size_t at = count * size <= 4 ? e + 8 + k * size : u32(e + 8) + k * size;
            return type == 3 ? u16(at) : u32(at);
        };
        switch (tag) {
        case 256:
            t.width = value(0);
            break;
        case 257:
            t.height = value(0);
            break;
        case 259:
            t.compression = value(0);
            break;
        case 262:
            t.photometric = value(0);
            break;
        case 266:
            t.fill_order = value(0);
            break;
        case 292:
            t.t4 = value(0);
            break;
        case 293:
            t.t6 = value(0);
            break;
        case 273:
            for (uint32_t k = 0; k < count; ++k)
                offsets.push_back(value(k));
            break;
        case 279:
            for (uint32_t k = 0; k < count; ++k)
                counts.push_back(value(k));
            break;
        default:
            break;
        }
    }
    // Offsets and byte counts are used in pairs below, so lists of different length, or no strip,
    // are refused.
    if (offsets.size() != counts.size() || offsets.empty()) {
        return false;
    }
    t.strips = uint32_t(offsets.size());
    for (size_t k = 0; k < offsets.size(); ++k) {
        // The offset is widened before adding, so with a 64-bit size_t the sum of two 32-bit
        // values cannot wrap and pass the check.
        if (size_t(offsets[k]) + counts[k] > b.size()) {
            return false;
        }
        t.data.insert(t.data.end(), b.begin() + offsets[k], b.begin() + offsets[k] + counts[k]);
    }
    return true;
}

inline Bytes storage_bytes(MemoryOutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    Bytes bytes(size_t(in->size()));
    in->seek_from_begin(0);
    if (!bytes.empty()) {
        in->read(bytes.data(), int(bytes.size()));
    }
    return bytes;
}

// One page through our TIFF writer: Compression 1 (raw) or a coding one.
inline Bytes write_tiff(const Page& page, uint32_t compression, uint32_t t4, uint32_t dpi) {
    MemoryOutputStorage storage;
    // 0x4949 is "II", the little-endian mark whose first letter parse_tiff tests.
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstWriteTIFFOption option(dpi, dpi, 0, 0);
    option.compression = compression;
    option.t4_options = t4;
    RstRoot* src = PageReader::create(page);
    RstWrite* writer = RstWriteTIFF::create(src, m, &option);
    EXPECT_TRUE(writer) << "compression " << compression;
    if (!writer) {
        src->end();
        RstWriteMultiPageManager::release(m);
        return {};
    }
    // The writer is ended before its manager is released, and the storage is read only after both,
    // when nothing writes to it any more.
    EXPECT_EQ(rst_drive_writer(*writer), 1);
    writer->end();
    RstWriteMultiPageManager::release(m);
    return storage_bytes(storage);
}

} // namespace ccitt_test
