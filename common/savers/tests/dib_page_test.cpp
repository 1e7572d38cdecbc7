/*
 * Checks PrepareDibPage against DIB blocks put together byte by byte: what it describes in place,
 * what it converts and what it refuses. A test sets the fields of a DibBuilder, calls build and
 * compares the described rows with bytes worked out by hand or by formula. Rows are read either
 * straight from page.rows or through DibPageRow, which counts from the top of the picture. The
 * described page may point into the block, so the block has to outlive the checks on its rows.
 */
#include "common/savers/dib_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace {

// Builds a DIB block by hand: header of `header_size` bytes, `palette`
// (BGRX quads), then rows as given (already in the DIB's row order).
struct DibBuilder {
    uint32_t header_size = 40;
    int32_t width = 0, height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
    int32_t xppm = 11811, yppm = 11811;
    std::vector<uint8_t> palette;
    std::vector<std::vector<uint8_t>> rows; // each padded by build()

    std::vector<uint8_t> build() const {
        // At least 40 bytes are laid down whatever header_size claims, so the field writes below
        // stay inside the vector. The "core header" case thus claims 12 bytes in a block that
        // holds 40.
        std::vector<uint8_t> b(std::max<uint32_t>(header_size, 40), 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                // DIB fields are little-endian, so the lowest byte goes first: 11811, or 0x2E23,
                // is stored as 23 2E 00 00.
                b[at + i] = uint8_t(v >> (8 * i));
            }
        };
        put32(0, header_size);
        put32(4, uint32_t(width));
        put32(8, uint32_t(height));
        // The plane count and the bit count are 16-bit fields at offsets 12 and 14. Writing only
        // the low byte is enough for the depths used here, as the rest is already zero.
        b[12] = 1;
        b[14] = uint8_t(bits);
        put32(16, compression);
        put32(24, uint32_t(xppm));
        put32(28, uint32_t(yppm));
        put32(32, colors_used);
        b.insert(b.end(), palette.begin(), palette.end());
        // Rows are padded to whole groups of 32 bits: two 24-bit pixels take 48 bits and so 8
        // bytes, three 8-bit pixels take 4. A width outside the range gives a stride of 0, so that
        // a hostile width cannot make the builder itself allocate gigabytes.
        size_t stride = width > 0 && width < 65536 ? ((size_t(width) * bits + 31) / 32) * 4 : 0;
        for (auto row : rows) {
            row.resize(stride, 0xEE); // stray pad bytes must not matter
            b.insert(b.end(), row.begin(), row.end());
        }
        return b;
    }
};

std::vector<uint8_t> row_of(const uint8_t* p, size_t n) {
    return std::vector<uint8_t>(p, p + n);
}

TEST(DibPage, TwentyFourBitsAreDescribedAsTheyLie) {
    for (bool top_down : {false, true}) {
        DibBuilder d;
        d.width = 2;
        // A negative height marks a DIB whose top row is stored first; the page must still report
        // the height as 2.
        d.height = top_down ? -2 : 2;
        // BGR pixels; a bottom-up DIB stores the bottom row first.
        std::vector<uint8_t> top = {1, 2, 3, 4, 5, 6}, bottom = {7, 8, 9, 10, 11, 12};
        d.rows = top_down ? std::vector<std::vector<uint8_t>>{top, bottom}
                          : std::vector<std::vector<uint8_t>>{bottom, top};
        auto block = d.build();
        DibPage page;
        std::string error;
        ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error)) << error;
        EXPECT_TRUE(page.rgb);
        EXPECT_EQ(page.samples, 3);
        EXPECT_EQ(page.height, 2);
        EXPECT_EQ(page.stride, 8u);
        // Neither turned over nor swapped: BGR rows where the block holds them.
        EXPECT_TRUE(page.bgr);
        EXPECT_EQ(page.bottom_up, !top_down);
        // A 24-bit block has no palette here, so its pixels begin right after the 40 header bytes.
        // Comparing addresses, not contents, shows that nothing was copied.
        EXPECT_EQ(page.rows, block.data() + 40);
        // Row 0 is the top of the picture in both passes, although the bottom-up block stores it
        // second.
        EXPECT_EQ(row_of(DibPageRow(page, 0), 6), top);
        EXPECT_EQ(row_of(DibPageRow(page, 1), 6), bottom);
        EXPECT_EQ(page.x_pels_per_metre, 11811);
    }
}

TEST(DibPage, LargerHeadersPlaceThePixelsAfterThem) {
    DibBuilder d;
    // The extra 84 bytes stay zero. Pixels looked for at offset 40 would read as zeros instead of
    // 10, 20, 30.
    d.header_size = 124;
    d.width = 1;
    d.height = 1;
    d.rows = {{10, 20, 30}};
    auto block = d.build();
    DibPage page;
    std::string error;
    ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error)) << error;
    EXPECT_EQ(page.rows, block.data() + 124);
    EXPECT_EQ(row_of(page.rows, 3), (std::vector<uint8_t>{10, 20, 30}));
}

TEST(DibPage, BilevelPolarityFollowsThePalette) {
    struct Case {
        std::vector<uint8_t> palette;
        uint8_t stored, expected;
    } cases[] = {
        {{0, 0, 0, 0, 255, 255, 255, 0}, 0xF0, 0xF0}, // 0 black: as it is
        {{255, 255, 255, 0, 0, 0, 0, 0}, 0xF0, 0x0F}, // 0 white: inverted
    };
    for (const Case& c : cases) {
        DibBuilder d;
        d.bits = 1;
        d.width = 8;
        d.height = 1;
        // colors_used stays 0, which in a DIB means the full palette for the depth: two entries at
        // 1 bit, 256 at 8 bits.
        d.palette = c.palette;
        d.rows = {{c.stored}};
        auto block = d.build();
        DibPage page;
        std::string error;
        ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error)) << error;
        EXPECT_EQ(page.bits, 1);
        EXPECT_EQ(page.rows[0], c.expected);
    }
}

TEST(DibPage, EightBitPalettesMapToGrayOrExpandToRgb) {
    std::vector<uint8_t> ramp, inverted, colour;
    for (int i = 0; i < 256; ++i) {
        uint8_t g = uint8_t(i), v = uint8_t(255 - i);
        ramp.insert(ramp.end(), {g, g, g, 0});
        inverted.insert(inverted.end(), {v, v, v, 0});
        colour.insert(colour.end(), {uint8_t(i), 0, uint8_t(255 - i), 0}); // B, G, R
    }
    DibBuilder d;
    d.bits = 8;
    d.width = 3;
    d.height = 1;
    // The indices take the first two entries and one far into the palette, so a reversed or
    // shifted lookup shows up.
    d.rows = {{0, 1, 200}};

    d.palette = ramp;
    auto block = d.build();
    DibPage page;
    std::string error;
    ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error));
    EXPECT_FALSE(page.rgb);
    EXPECT_EQ(row_of(page.rows, 3), (std::vector<uint8_t>{0, 1, 200}));

    d.palette = inverted;
    block = d.build();
    ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error));
    // The inverted ramp holds 255 - i at index i, so 0, 1 and 200 become 255, 254 and 55.
    EXPECT_EQ(row_of(page.rows, 3), (std::vector<uint8_t>{255, 254, 55}));

    d.palette = colour;
    block = d.build();
    ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error));
    EXPECT_TRUE(page.rgb);
    // Expanded rows carry no padding: three pixels of three bytes make 9, where a DIB row would
    // take 12.
    EXPECT_EQ(page.stride, 9u);
    // The palette quads are B, G, R while the result is R, G, B: entry 1 is stored as 1, 0, 254
    // and comes out as 254, 0, 1.
    EXPECT_EQ(row_of(page.rows, 9), (std::vector<uint8_t>{255, 0, 0, 254, 0, 1, 55, 0, 200}));

    // A short palette: indices past it take its last entry.
    d.palette = {0, 0, 0, 0, 255, 255, 255, 0};
    // The count also decides where the pixels begin: two quads of four bytes put them at byte 48,
    // while a full palette would put them at 1064.
    d.colors_used = 2;
    block = d.build();
    ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error));
    EXPECT_EQ(row_of(page.rows, 3), (std::vector<uint8_t>{0, 255, 255}));
}

// A colour palette expands every row, each read where the block holds it
// (rows padded to four bytes, bottom-up or top-down), into top-down RGB.
TEST(DibPage, ColourPalettesExpandEveryRowFromWhereItLies) {
    std::vector<uint8_t> colour;
    for (int i = 0; i < 256; ++i)
        colour.insert(colour.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0}); // B, G, R
    // Works out the expected pixel from the index alone, apart from the palette bytes: index 5
    // gives 250, 10, 5. The three channels differ for the indices used, so swapped channels cannot
    // go unnoticed.
    auto rgb = [](uint8_t i) { return std::vector<uint8_t>{uint8_t(255 - i), uint8_t(2 * i), i}; };
    const std::vector<std::vector<uint8_t>> top_first = {
        {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        DibBuilder d;
        d.bits = 8;
        d.width = 3; // rows of 3 bytes padded to 4
        d.height = top_down ? -4 : 4;
        d.palette = colour;
        d.rows = top_first;
        // The rows are stored in reverse for the bottom-up pass, so both passes hold the same
        // picture and share one expected result.
        if (!top_down)
            std::reverse(d.rows.begin(), d.rows.end());
        auto block = d.build();
        DibPage page;
        std::string error;
        ASSERT_TRUE(PrepareDibPage(block.data(), block.size(), page, error)) << error;
        ASSERT_TRUE(page.rgb);
        EXPECT_FALSE(page.bottom_up);
        EXPECT_EQ(page.stride, 9u);
        for (int32_t y = 0; y < 4; ++y) {
            std::vector<uint8_t> want;
            for (uint8_t index : top_first[size_t(y)]) {
                const std::vector<uint8_t> c = rgb(index);
                want.insert(want.end(), c.begin(), c.end());
            }
            EXPECT_EQ(row_of(DibPageRow(page, y), 9), want) << "row " << y;
        }
    }
}

TEST(DibPage, HostileBlocksAreRefused) {
    DibBuilder good;
    good.width = 4;
    good.height = 4;
    // Four 24-bit pixels fill 12 bytes exactly, with no padding, so the "short block" case loses a
    // byte of real pixel data.
    good.rows.assign(4, std::vector<uint8_t>(12, 7));
    using Spoil = std::function<void(DibBuilder&)>;
    using Cut = std::function<void(std::vector<uint8_t>&)>;
    // A case changes either the fields before the block is built (spoil) or the finished bytes
    // (cut); the unused step is null. The huge height would need 12 bytes times 1 << 30, which is
    // 12 GiB and wraps to exactly 0 in 32 bits. The INT_MIN height has no positive counterpart in
    // 32 bits. The header past the block claims 0xFFFF, or 65535 bytes.
    struct Case {
        const char* what;
        Spoil spoil;
        Cut cut;
    } cases[] = {
        {"16 bits", [](DibBuilder& d) { d.bits = 16; }, nullptr},
        {"32 bits", [](DibBuilder& d) { d.bits = 32; }, nullptr},
        {"run-length", [](DibBuilder& d) { d.compression = 1; }, nullptr},
        {"core header", [](DibBuilder& d) { d.header_size = 12; }, nullptr},
        {"width 0", [](DibBuilder& d) { d.width = 0; }, nullptr},
        {"negative width", [](DibBuilder& d) { d.width = -4; }, nullptr},
        {"height 0", [](DibBuilder& d) { d.height = 0; }, nullptr},
        {"height INT_MIN", [](DibBuilder& d) { d.height = INT32_MIN; }, nullptr},
        {"huge height", [](DibBuilder& d) { d.height = 1 << 30; }, nullptr},
        {"huge width", [](DibBuilder& d) { d.width = INT32_MAX, d.rows.clear(); }, nullptr},
        {"palette too large", [](DibBuilder& d) { d.bits = 8, d.colors_used = 257; }, nullptr},
        {"short block", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"header past block", nullptr, [](std::vector<uint8_t>& b) { b[0] = 0xFF, b[1] = 0xFF; }},
        {"tiny block", nullptr, [](std::vector<uint8_t>& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the good block, so a refusal comes from its own
        // change and not from an earlier one.
        DibBuilder d = good;
        if (c.spoil) {
            c.spoil(d);
        }
        std::vector<uint8_t> block = d.build();
        if (c.cut) {
            c.cut(block);
        }
        DibPage page;
        std::string error;
        EXPECT_FALSE(PrepareDibPage(block.data(), block.size(), page, error)) << c.what;
        // A refusal must also give a reason, since LoadDib prints this text when it turns a page
        // away.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A null block is refused even when the stated size, 100, would have room for a header.
    EXPECT_FALSE([] {
        DibPage page;
        std::string error;
        return PrepareDibPage(nullptr, 100, page, error);
    }());
}

} // namespace
