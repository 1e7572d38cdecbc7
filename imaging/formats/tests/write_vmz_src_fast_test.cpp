// The colour page's fast paths hold the bytes of the plain chains: the
// encoder's own RGB conversion against the colour transform in front of it,
// and the in-step splitter against the lines of its input in any order of
// reading.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/formats/tests/write_vmz_support.h"
#include "imaging/formats/write_vmz_src_tee.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/jpeg_primitives.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/raster_rig.h"

namespace {

// Every RGB colour once: 4096 lines of 4096 pixels.
TEST(WriteVmzSrcFast, EncoderMatrixEqualsTheColourTransformOnEveryColour) {
    // 4096 * 4096 is 2^24, so colour c is pixel c of the raster, at line c / 4096. The row * 4096
    // + x in the messages below is therefore the colour itself, with red in the high byte.
    kv::test::Raster all(4096, 4096, 8, 3);
    for (uint32_t c = 0; c < (1u << 24); ++c) {
        all.bytes[3 * size_t(c)] = uint8_t(c >> 16);
        all.bytes[3 * size_t(c) + 1] = uint8_t(c >> 8);
        all.bytes[3 * size_t(c) + 2] = uint8_t(c);
    }
    RstNodePtr chain(kv::test::raster_reader(all));
    RstRoot* ycc = RstTransformColorTo::create(chain.get(), rst_color_type_ycbcr());
    ASSERT_NE(ycc, nullptr);
    // Were the node handed back unchanged, the lines read below would still be RGB and the
    // comparison would mean nothing.
    ASSERT_NE(ycc, chain.get());
    chain.release();
    chain.reset(ycc);
    auto* reader = dynamic_cast<RstRead*>(ycc);
    std::vector<uint8_t> line(4096 * 3), y(4096), cb(4096), cr(4096);
    for (int row = 0; row < 4096; ++row) {
        ASSERT_EQ(reader->read(line.data()), 4096 * 3);
        // The encoder's function takes the raster's line directly and writes three separate
        // planes, while the transform gives interleaved samples, hence the index 3 * x against x.
        rst_jpeg_rgb12_to_planes(all.line(row), 4096, y.data(), cb.data(), cr.data());
        for (int x = 0; x < 4096; ++x) {
            ASSERT_EQ(line[3 * x], y[x]) << "Y of colour " << row * 4096 + x;
            ASSERT_EQ(line[3 * x + 1], cb[x]) << "Cb of colour " << row * 4096 + x;
            ASSERT_EQ(line[3 * x + 2], cr[x]) << "Cr of colour " << row * 4096 + x;
        }
    }
}

// The fused way gives the encoder RGB lines and lets it convert them; the plain way puts the
// transform in front and leaves the option alone. The rest is shared, so a difference in the bytes
// can come only from the conversion.
std::vector<uint8_t> encoded(const kv::test::Raster& raster, uint32_t sampling, bool fused) {
    RstNodePtr chain(kv::test::raster_reader(raster));
    RstEncodeJPEGOption option(75, sampling);
    if (fused) {
        option.rgb_conversion = RST_JPEG_RGB_MATRIX12;
    } else {
        RstRoot* ycc = RstTransformColorTo::create(chain.get(), rst_color_type_ycbcr());
        chain.release();
        chain.reset(ycc);
    }
    RstRoot* jpeg = RstEncodeJPEG::create(chain.get(), &option);
    EXPECT_NE(jpeg, nullptr);
    chain.release();
    chain.reset(jpeg);
    // The encoder must announce YCbCr even when its input is RGB, since that is what the coded
    // data holds.
    EXPECT_EQ(RstHeader(*jpeg).color_type, rst_color_type_ycbcr());
    return vmz_write::coded_bytes(chain.get());
}

TEST(WriteVmzSrcFast, FusedConversionCodesTheBytesOfTheTransformedLines) {
    struct Case {
        // Most sizes are no multiple of the coding block, so the filling at the right and lower
        // edges is compared too: with 4:2:2 units of 16 by 8, a page of 37 by 29 leaves 5 columns
        // and 5 lines over.
        int width, height;
        uint32_t sampling;
    } const cases[] = {
        {600, 450, RST_JPEG_SAMPLING_422}, {37, 29, RST_JPEG_SAMPLING_422},
        {1, 1, RST_JPEG_SAMPLING_422},     {333, 217, RST_JPEG_SAMPLING_444},
        {333, 217, RST_JPEG_SAMPLING_420}, {333, 217, RST_JPEG_SAMPLING_411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " " << std::hex << c.sampling);
        // The value only chooses the kind of picture, a drawn page for 1 and noise for 7.
        for (uint32_t seed : {1u, 7u}) {
            const kv::test::Raster page = seed == 1
                                              ? kv::test::make_raster_page(c.width, c.height, 3, 5)
                                              : kv::test::make_noise(c.width, c.height, 8, 3, 7);
            const std::vector<uint8_t> plain = encoded(page, c.sampling, false);
            // Two failed encodings would both be empty and compare equal.
            ASSERT_FALSE(plain.empty());
            EXPECT_EQ(encoded(page, c.sampling, true), plain);
        }
    }
}

TEST(WriteVmzSrcFast, EncoderRefusesAnUnknownConversion) {
    const kv::test::Raster page = kv::test::make_raster_page(16, 8, 3, 1);
    RstNodePtr chain(kv::test::raster_reader(page));
    RstEncodeJPEGOption option(75, RST_JPEG_SAMPLING_422);
    // The refusal must come from create, before a line is read. The chain still owns the raster
    // reader afterwards, so nothing is released here.
    option.rgb_conversion = 1;
    EXPECT_EQ(vmz_write::status_of([&] { RstEncodeJPEG::create(chain.get(), &option); }),
              RST_E_INVALID);
}

// Lines of one reader, read in the order a script gives.
struct Reading {
    // Borrowed: the test's node pointer owns the reader and must outlive its use here.
    RstRead* reader;
    std::vector<std::vector<uint8_t>> lines;
    // Keeps one line, cut to the length the reader reports, so a short line fails the comparison.
    // Zero and error codes both end the reading, and an error then shows as missing lines.
    bool step(int bytes) {
        std::vector<uint8_t> line(static_cast<size_t>(bytes), 0);
        const int n = reader->read(line.data());
        if (n <= 0) {
            return false;
        }
        line.resize(size_t(n));
        lines.push_back(line);
        return true;
    }
};

std::vector<std::vector<uint8_t>> lines_of(const kv::test::Raster& r) {
    std::vector<std::vector<uint8_t>> out;
    for (int y = 0; y < r.header.height; ++y) {
        out.emplace_back(r.line(y), r.line(y) + r.line_bytes);
    }
    return out;
}

TEST(WriteVmzSrcFast, SplitterGivesBothReadersEveryLineInAnyOrder) {
    const kv::test::Raster page = kv::test::make_noise(50, 300, 8, 3, 3);
    const std::vector<std::vector<uint8_t>> want = lines_of(page);
    // How many lines the image reads before the thumbnail reads how many.
    struct Script {
        // A burst of 0 means that this reader waits until the other has come to its end. In the
        // last script the thumbnail has read all 300 lines after two rounds and the image only 2,
        // a lead of 298 lines.
        int image_burst, thumb_burst;
        const char* name;
    } const scripts[] = {
        {1, 1, "in step"},
        {1, 0, "image alone first"},
        {0, 1, "thumbnail alone first"},
        {3, 1, "thumbnail behind"},
        {1, 150, "thumbnail far ahead (the ring grows)"},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        RstWriteVMZSRCTee* tee = RstWriteVMZSRCTee::create(kv::test::raster_reader(page));
        ASSERT_NE(tee, nullptr);
        RstNodePtr image(tee->create_reader());
        RstNodePtr thumb(tee->create_reader());
        // Both readers are created before end(), and afterwards the test goes only through them
        // and leaves tee alone.
        tee->end();
        Reading a{dynamic_cast<RstRead*>(image.get()), {}};
        Reading b{dynamic_cast<RstRead*>(thumb.get()), {}};
        bool more_a = true, more_b = true;
        while (more_a || more_b) {
            for (int i = 0; i < s.image_burst && more_a; ++i) {
                more_a = a.step(page.line_bytes);
            }
            for (int i = 0; i < s.thumb_burst && more_b; ++i) {
                more_b = b.step(page.line_bytes);
            }
            // With a burst of 0 the loop above never moves the image reader, so without this the
            // outer loop would not finish. The block below does the same for the thumbnail.
            if (s.image_burst == 0 && !more_b) {
                while (more_a) {
                    more_a = a.step(page.line_bytes);
                }
            }
            if (s.thumb_burst == 0 && !more_a) {
                while (more_b) {
                    more_b = b.step(page.line_bytes);
                }
            }
        }
        EXPECT_EQ(a.lines, want);
        EXPECT_EQ(b.lines, want);
    }
}

TEST(WriteVmzSrcFast, SplitterReadersStartOverAndSkip) {
    const kv::test::Raster page = kv::test::make_noise(20, 200, 8, 1, 4);
    const std::vector<std::vector<uint8_t>> want = lines_of(page);
    RstWriteVMZSRCTee* tee = RstWriteVMZSRCTee::create(kv::test::raster_reader(page));
    ASSERT_NE(tee, nullptr);
    RstNodePtr image(tee->create_reader());
    RstNodePtr thumb(tee->create_reader());
    // Two readers are all the splitter keeps lines for.
    EXPECT_EQ(vmz_write::status_of([&] { EXPECT_EQ(tee->create_reader(), nullptr); }),
              RST_E_UNSUPPORTED);
    tee->end();
    Reading a{dynamic_cast<RstRead*>(image.get()), {}};
    Reading b{dynamic_cast<RstRead*>(thumb.get()), {}};
    // 120 of the 200 lines go to the image while the thumbnail has read none.
    for (int i = 0; i < 120; ++i) {
        ASSERT_TRUE(a.step(page.line_bytes));
    }
    // The thumbnail reader skips to line 100, then the image reader starts
    // over: lines long gone from the ring come from the input again.
    EXPECT_EQ(b.reader->skip(100), 100u);
    a.reader->reset();
    a.lines.clear();
    while (a.step(page.line_bytes)) {
    }
    while (b.step(page.line_bytes)) {
    }
    EXPECT_EQ(a.lines, want);
    ASSERT_EQ(b.lines.size(), 100u);
    EXPECT_TRUE(std::equal(b.lines.begin(), b.lines.end(), want.begin() + 100));
    // Alone, a reader holds nothing back.
    b.reader->reset();
    // This destroys the image reader, so a must not step again. The remaining reader then has to
    // deliver the whole page from its first line.
    image.reset();
    b.lines.clear();
    while (b.step(page.line_bytes)) {
    }
    EXPECT_EQ(b.lines, want);
}

} // namespace
