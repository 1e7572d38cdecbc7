#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_line_encoder.h"
#include "imaging/jpeg/push_write_jpeg.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"
#include "imaging/jpeg/tests/write_jpeg_support.h"
#include "imaging/jpeg/write_jpeg.h"

using namespace jpegtest;

namespace {

const std::vector<uint8_t> kJfif200 = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                       0x01, 0x02, 0x01, 0x00, 0xC8, 0x00, 0xC8, 0x00, 0x00};
const std::vector<uint8_t> kG3fax200 = {0xFF, 0xE1, 0x00, 0x0C, 0x47, 0x33, 0x46,
                                        0x41, 0x58, 0x00, 0x07, 0xCA, 0x00, 0xC8};

std::vector<uint8_t> head_after_soi(const std::vector<uint8_t>& s, size_t n) {
    return s.size() < 2 + n ? std::vector<uint8_t>()
                            : std::vector<uint8_t>(s.begin() + 2, s.begin() + 2 + n);
}

// Pushes a whole image through RstPushWriteJPEG and returns the stream.
std::vector<uint8_t> push_image(const RstHeader& h, const RstWriteJPEGOption* option,
                                const std::vector<uint8_t>& px, int lines = -1) {
    MemoryOutputStorage mem;
    RstPushWriteJPEG* w = RstPushWriteJPEG::create(&mem, &h, option, 0);
    EXPECT_NE(w, nullptr);
    if (!w) {
        return {};
    }
    int n = lines < 0 ? h.height : lines;
    size_t stride = static_cast<size_t>(h.width) * h.samples;
    for (int y = 0; y < n; ++y) {
        EXPECT_EQ(w->write(px.data() + stride * y), static_cast<int>(stride));
    }
    w->end();
    return storage_bytes(mem);
}

TEST(JPEGSegments, JfifAndG3faxBytes) {
    struct Case {
        const RstColorType* type;
        int samples, xres, yres;
        std::vector<uint8_t> want;
    } cases[] = {
        {rst_color_type_gray(), 1, 200, 200, kJfif200},
        {rst_color_type_itulab(), 3, 200, 200, kG3fax200},
        {rst_color_type_ycbcr(),
         3,
         300,
         200,
         {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01, 0x01, 0x2C, 0x00,
          0xC8, 0x00, 0x00}},
        {rst_color_type_lstar(),
         1,
         300,
         200,
         {0xFF, 0xE1, 0x00, 0x0C, 0x47, 0x33, 0x46, 0x41, 0x58, 0x00, 0x07, 0xCA, 0x01, 0x2C}},
    };
    for (const Case& c : cases) {
        RstHeader h(16, 8, 8, c.samples, c.type);
        RstWriteJPEGOption o(c.xres, c.yres, 75, RST_JPEG_SAMPLING_444);
        std::vector<uint8_t> s = push_image(h, &o, make_page(16, 8, c.samples));
        EXPECT_EQ(head_after_soi(s, c.want.size()), c.want);
        EXPECT_EQ(s[s.size() - 1], 0xD9);
    }
}

// The whole head of a 16 x 8 gray page at quality 50 through the push writer.
TEST(JPEGSegments, GrayHeadWithJfifAtQuality50) {
    RstHeader h(16, 8, 8, 1, rst_color_type_gray());
    RstWriteJPEGOption o(200, 200, 50, RST_JPEG_SAMPLING_444);
    std::vector<uint8_t> s = push_image(h, &o, make_page(16, 8, 1));
    EXPECT_EQ(head_after_soi(s, 18), kJfif200);
    EXPECT_EQ(find_bytes(s, {0xFF, 0xC4, 0x00, 0xD2, 0x00}), 20);
    long dqt = find_bytes(s, {0xFF, 0xDB, 0x00, 0x43, 0x00});
    EXPECT_EQ(dqt, 20 + 2 + 0xD2);
    EXPECT_EQ(s[dqt + 5], 16); // K.1 unscaled
    EXPECT_EQ(find_bytes(s, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x0B,
                             0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x00, 0x11, 0x00, 0xFF,
                             0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00}),
              dqt + 2 + 0x43);
}

TEST(JPEGSegments, MarkerKindByColourType) {
    struct Case {
        const RstColorType* type;
        uint8_t flag;
        const RstColorType* write;
        int32_t kind;
        int rgb;
    } cases[] = {
        {rst_color_type_gray(), 0, nullptr, 8, 0},
        {nullptr, 1, nullptr, 8, 0},
        {rst_color_type_icclab(), 1, nullptr, 4, 0},
        {rst_color_type_itulab(), 1, nullptr, 4, 0},
        {rst_color_type_lstar(), 1, nullptr, 4, 0},
        {rst_color_type_gray(), 1, nullptr, 1, 0},
        {rst_color_type_ycbcr(), 1, nullptr, 1, 0},
        {rst_color_type_rgb(), 1, rst_color_type_ycbcr(), 1, 1},
        {rst_color_type_rgb(), 1, rst_color_type_none(), 8, 0},
        {rst_color_type_gray_reverse(), 1, nullptr, 8, 0},
        {rst_color_type_cmyk(), 1, nullptr, 8, 0},
        {rst_color_type_cmy(), 1, nullptr, 8, 0},
        {rst_color_type_none(), 1, nullptr, 8, 0},
    };
    for (const Case& c : cases) {
        RstHeader h(8, 8, 8, 3, c.type);
        RstWriteJPEGOption o(200, 200, 75, RST_JPEG_SAMPLING_444);
        o.application_segment = c.flag;
        o.write_color_type = c.write;
        int rgb = -1;
        EXPECT_EQ(RstPushWriteJPEG::marker_kind(h, o, &rgb), c.kind);
        EXPECT_EQ(rgb, c.rgb);
    }
}

struct LineCodec {
    MemoryOutputStorage mem;
    RuvalinStream* stream = rstCreateStreamByRuvalinOutputStorage(&mem);
    ~LineCodec() { stream->free(stream); }
};

RstJPEGEncodeHeaderRecord description(int width, int height, int bpp, int code) {
    RstJPEGEncodeHeaderRecord d{};
    d.width = width;
    d.height = height;
    d.format = static_cast<uint32_t>(bpp) << 16 | static_cast<uint32_t>(code);
    d.x_resolution = d.y_resolution = 200;
    d.quality_code = -75;
    for (int i = 0; i < 6; ++i) {
        d.divisors[i] = 1;
    }
    return d;
}

TEST(JPEGLineEncoder, QualityCodes) {
    struct Case {
        int32_t code, quality;
    } cases[] = {{-75, 75}, {8, 100}, {4, 75}, {0, 0}, {24, 200}};
    for (const Case& c : cases) {
        EXPECT_EQ(rst_jpeg_quality_from_code(c.code), c.quality) << c.code;
    }
    LineCodec lc;
    RstInstanceTamvir* enc = rst_jpeg_line_encoder_create(lc.stream, nullptr, 8, 0, 1, 0);
    RstJPEGEncodeHeaderRecord d = description(8, 8, 8, 72);
    d.quality_code = 24;
    EXPECT_EQ(enc->begin(enc, &d), -2);
    EXPECT_EQ(lc.mem.size(), 0);
    enc->end(enc);
}

TEST(JPEGLineEncoder, BeginRefusals) {
    struct Case {
        int width, height, bpp;
        uint8_t divisors[6];
        int want;
    } cases[] = {
        {8, 8, 24, {1, 2, 1, 1, 1, 1}, -2},    {8, 8, 16, {1, 1, 1, 1, 1, 1}, -3},
        {65536, 8, 8, {1, 1, 1, 1, 1, 1}, -3}, {8, 65536, 8, {1, 1, 1, 1, 1, 1}, -3},
        {8, 8, 8, {0, 0, 0, 0, 0, 0}, 1},      {8, 8, 24, {1, 4, 4, 1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        LineCodec lc;
        RstInstanceTamvir* enc = rst_jpeg_line_encoder_create(lc.stream, nullptr, 8, 0, 1, 0);
        RstJPEGEncodeHeaderRecord d = description(c.width, c.height, c.bpp, 72);
        std::memcpy(d.divisors, c.divisors, 6);
        EXPECT_EQ(enc->begin(enc, &d), c.want) << c.width << " " << c.bpp;
        enc->end(enc);
    }
}

TEST(JPEGLineEncoder, SegmentChoiceByKindAndColourCode) {
    struct Case {
        intptr_t kind;
        int code;
        std::vector<uint8_t> want; // first bytes after SOI
    } cases[] = {
        {8, 40, {0xFF, 0xC4}}, {0, 40, kJfif200}, {0, 8, {0xFF, 0xC4}},
        {0, 39, kG3fax200},    {1, 8, kJfif200},  {4, 72, kG3fax200},
    };
    for (const Case& c : cases) {
        LineCodec lc;
        RstInstanceTamvir* enc = rst_jpeg_line_encoder_create(lc.stream, nullptr, c.kind, 0, 1, 0);
        RstJPEGEncodeHeaderRecord d = description(8, 8, 24, c.code);
        ASSERT_EQ(enc->begin(enc, &d), 1);
        EXPECT_EQ(d.restart_interval, 1);
        EXPECT_GT(d.table_positions[0], 0);
        EXPECT_EQ(d.table_positions[1], d.table_positions[2]);
        enc->end(enc);
        EXPECT_EQ(head_after_soi(storage_bytes(lc.mem), c.want.size()), c.want)
            << c.kind << " " << c.code;
    }
}

int g_custom_bytes = 0;
int custom_writer(intptr_t data, RuvalinStream* s, int) {
    EXPECT_EQ(data, 1234);
    std::vector<uint8_t> body(static_cast<size_t>(g_custom_bytes), 0x5A);
    return s->write(body.data(), 1, g_custom_bytes, s->handle) == g_custom_bytes ? 1 : 0;
}

TEST(JPEGLineEncoder, CustomApp1Segment) {
    struct Case {
        int bytes;
        int want;
    } cases[] = {{10, 1}, {65532, 1}, {65533, -3}};
    for (const Case& c : cases) {
        g_custom_bytes = c.bytes;
        LineCodec lc;
        RstInstanceTamvir* enc =
            rst_jpeg_line_encoder_create(lc.stream, custom_writer, 1234, 0, 1, 0);
        RstJPEGEncodeHeaderRecord d = description(8, 8, 8, 72);
        EXPECT_EQ(enc->begin(enc, &d), c.want);
        enc->end(enc);
        if (c.want == 1) {
            std::vector<uint8_t> s = storage_bytes(lc.mem);
            unsigned len = c.bytes + 2;
            EXPECT_EQ(head_after_soi(s, 4),
                      (std::vector<uint8_t>{0xFF, 0xE1, static_cast<uint8_t>(len >> 8),
                                            static_cast<uint8_t>(len)}));
            EXPECT_EQ(s[6 + c.bytes], 0xFF);
            EXPECT_EQ(s[7 + c.bytes], 0xC4);
        }
    }
}

TEST(JPEGPushWriter, RefusesHeadersAndNegativeQuality) {
    auto cmap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 4));
    struct Case {
        RstHeader header;
        int quality;
        int want;
    } cases[] = {
        {RstHeader(8, 8, 16, 1, rst_color_type_gray()), 75, -3},
        {RstHeader(8, 8, 8, 4, rst_color_type_cmyk()), 75, -3},
        {RstHeader(8, 8, 8, 1, rst_color_type_gray(), RST_ENCODE_JPEG), 75, -3},
        {RstHeader(8, 8, 8, 1, rst_color_type_gray()), -1, -2},
        {RstHeader(8, 8, 8, 1, rst_color_type_gray()), -65536 + 75, -2},
        {RstHeader(8, 8, 8, 1, rst_color_type_gray()), 101, -2},
    };
    cases[1].header.samples = 4;
    for (Case& c : cases) {
        MemoryOutputStorage mem;
        RstWriteJPEGOption o(200, 200, c.quality, RST_JPEG_SAMPLING_444);
        EXPECT_EQ(failure_code([&] { RstPushWriteJPEG::create(&mem, &c.header, &o, 0); }), c.want);
        if (c.want == -3) {
            EXPECT_EQ(mem.size(), 0);
        }
    }
    RstHeader mapped(8, 8, 8, 1, rst_color_type_gray());
    mapped.colormap = cmap;
    MemoryOutputStorage mem;
    EXPECT_EQ(failure_code([&] { RstPushWriteJPEG::create(&mem, &mapped, nullptr, 0); }), -3);
    EXPECT_EQ(failure_code([&] { RstPushWriteJPEG::create(nullptr, &mapped, nullptr, 0); }), -2);
    // A sampling code outside the four is refused by the encoder's begin.
    RstHeader rgb(8, 8, 8, 3, rst_color_type_ycbcr());
    RstWriteJPEGOption bad(200, 200, 75, 0x12101110);
    EXPECT_EQ(failure_code([&] { RstPushWriteJPEG::create(&mem, &rgb, &bad, 0); }), -2);
}

TEST(JPEGPushWriter, StreamWithoutLinesFailsWhenEnded) {
    MemoryOutputStorage mem;
    RstHeader h(16, 16, 8, 1, rst_color_type_gray());
    RstPushWriteJPEG* w = RstPushWriteJPEG::create(&mem, &h, nullptr, 0);
    ASSERT_NE(w, nullptr);
    rst_status_context()->exchange_status(1);
    w->end();
    EXPECT_EQ(rst_status_context()->last_status(), -3);
    rst_status_context()->exchange_status(1);
}

std::vector<uint8_t> dqt_body(const std::vector<uint8_t>& s) {
    long p = find_bytes(s, {0xFF, 0xDB});
    if (p < 0) {
        return {};
    }
    size_t len = s[p + 2] << 8 | s[p + 3];
    return std::vector<uint8_t>(s.begin() + p + 4, s.begin() + p + 2 + len);
}

TEST(JPEGPushWriter, EachWriterUsesItsOwnTables) {
    uint8_t flat[64], flat2[64];
    for (int i = 0; i < 64; ++i) {
        flat[i] = 30;
        flat2[i] = 60;
    }
    RstHeader h(16, 16, 8, 3, rst_color_type_ycbcr());
    std::vector<uint8_t> px = make_page(16, 16, 3);
    RstWriteJPEGOption plain(200, 200, 50, RST_JPEG_SAMPLING_444);
    std::vector<uint8_t> standard = dqt_body(push_image(h, &plain, px));

    RstJPEGTableSet full;
    full.qtables = RstJPEGQTableArray(2);
    full.qtables[0] = RstCountedPtr<RstJPEGQTable>(new RstJPEGQTable(flat, true));
    full.qtables[1] = RstCountedPtr<RstJPEGQTable>(new RstJPEGQTable(flat2, true));
    RstWriteJPEGOption custom(plain);
    custom.tables = RstCountedPtr<RstJPEGTableSet>(new RstJPEGTableSet(full));
    std::vector<uint8_t> c = dqt_body(push_image(h, &custom, px));
    ASSERT_EQ(c.size(), 130u);
    EXPECT_EQ(c[1], 30);
    EXPECT_EQ(c[66], 60);

    // Only a luminance table: the chrominance table is the standard one, not
    // what the writer before left.
    RstJPEGTableSet half;
    half.qtables = RstJPEGQTableArray(1);
    half.qtables[0] = full.qtables[0];
    RstWriteJPEGOption lum_only(plain);
    lum_only.tables = RstCountedPtr<RstJPEGTableSet>(new RstJPEGTableSet(half));
    std::vector<uint8_t> l = dqt_body(push_image(h, &lum_only, px));
    ASSERT_EQ(l.size(), 130u);
    EXPECT_EQ(l[1], 30);
    EXPECT_EQ(std::vector<uint8_t>(l.begin() + 65, l.end()),
              std::vector<uint8_t>(standard.begin() + 65, standard.end()));
    // And a writer without tables is back to the standard pair.
    EXPECT_EQ(dqt_body(push_image(h, &plain, px)), standard);
}

TEST(JPEGWriters, SegmentsAndComponentsByEntry) {
    struct Case {
        bool jfif_entry;
        const RstColorType* type;
        int samples;
        uint8_t flag;
        bool want_jfif;
        int want_components;
    } cases[] = {
        {true, rst_color_type_rgb(), 3, 1, true, 3},
        {true, rst_color_type_gray(), 1, 1, true, 1},
        {true, rst_color_type_gray(), 1, 0, true, 1},
        {false, rst_color_type_gray(), 1, 0, false, 1},
        {false, rst_color_type_gray(), 1, 1, true, 1},
        {false, rst_color_type_gray_reverse(), 1, 1, false, 1},
        {true, rst_color_type_gray_reverse(), 1, 1, true, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = make_page(24, 16, c.samples);
        RstRoot* in = raster(px, RstHeader(24, 16, 8, c.samples, c.type));
        ASSERT_NE(in, nullptr);
        MemoryOutputStorage mem;
        RstWriteJPEGOption o(200, 200, 75, RST_JPEG_SAMPLING_444);
        o.application_segment = c.flag;
        RstRoot* w = c.jfif_entry ? RstWriteJFIF::create(in, &mem, &o, 0)
                                  : RstWriteJPEG::create(in, &mem, &o, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(drive(w), 1);
        std::vector<uint8_t> s = storage_bytes(mem);
        EXPECT_EQ(head_after_soi(s, 18) == kJfif200, c.want_jfif);
        long sof = find_bytes(s, {0xFF, 0xC0});
        ASSERT_GT(sof, 0);
        EXPECT_EQ(s[sof + 9], c.want_components);
        EXPECT_EQ(s.back(), 0xD9);
    }
}

TEST(JPEGWriters, Refusals) {
    std::vector<uint8_t> px = make_page(16, 16, 3);
    MemoryOutputStorage mem;
    RstWriteJPEGOption negative(200, 200, -3, RST_JPEG_SAMPLING_444);
    struct Case {
        const RstWriteJPEGOption* option;
        bool jfif;
        int want;
    } cases[] = {{&negative, false, -2}, {&negative, true, -2}};
    for (const Case& c : cases) {
        RstRoot* in = raster(px, RstHeader(16, 16, 8, 3, rst_color_type_rgb()));
        EXPECT_EQ(failure_code([&] {
                      c.jfif ? RstWriteJFIF::create(in, &mem, c.option, 0)
                             : RstWriteJPEG::create(in, &mem, c.option, 0);
                  }),
                  c.want);
        in->end();
    }
    EXPECT_EQ(mem.size(), 0);
    RstRoot* in = raster(px, RstHeader(16, 16, 8, 3, rst_color_type_rgb()));
    EXPECT_EQ(failure_code([&] { RstWriteJPEG::create(in, nullptr, nullptr, 0); }), -2);
    EXPECT_EQ(failure_code([&] { RstWriteJPEG::create(nullptr, &mem, nullptr, 0); }), -2);
    // The filter with 4:4:4 changes nothing.
    RstWriteJPEGOption f444(200, 200, 75, RST_JPEG_SAMPLING_444);
    f444.chroma_filter = 2;
    RstRoot* w = RstWriteJPEG::create(in, &mem, &f444, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(drive(w), 1);
}

// The push writer, both file writers and the encoder node check lines and
// option in one place: each refuses what the encoder cannot code before a
// byte is written. (The JFIF writer takes no RGB conversion from its caller.)
TEST(JPEGWriters, EveryEntryRefusesWhatTheEncoderCannotCode) {
    std::vector<uint8_t> px = make_page(16, 16, 3);
    enum Entry { kPush, kJPEG, kJFIF, kEncode };
    struct Case {
        const char* name;
        int quality;
        int rgb_conversion;
        int sample_format;
        int want[4]; // by Entry
    } cases[] = {
        {"quality 101", 101, 0, RST_SAMPLE_UINT, {-2, -2, -2, -2}},
        {"quality -1", -1, 0, RST_SAMPLE_UINT, {-2, -2, -2, -2}},
        {"rgb conversion 1", 75, 1, RST_SAMPLE_UINT, {-2, -2, 1, -2}},
        {"rgb conversion 7", 75, 7, RST_SAMPLE_UINT, {-2, -2, 1, -2}},
        {"fixed-point samples", 75, 0, RST_SAMPLE_FIXED, {-3, -3, -3, -3}},
        {"floating samples", 75, 0, RST_SAMPLE_FLOAT, {-3, -3, -3, -3}},
        {"codable", 100, RST_JPEG_RGB_MATRIX12, RST_SAMPLE_UINT, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        for (int entry : {kPush, kJPEG, kJFIF, kEncode}) {
            SCOPED_TRACE(std::string(c.name) + " entry " + std::to_string(entry));
            RstHeader h(16, 16, 8, 1, rst_color_type_gray(), RST_FORM_RAW, c.sample_format);
            RstWriteJPEGOption o(200, 200, c.quality, RST_JPEG_SAMPLING_444);
            o.rgb_conversion = c.rgb_conversion;
            MemoryOutputStorage mem;
            RstRoot* in = raster(px, h);
            RstRoot* made = nullptr;
            RstPushWriteJPEG* pushed = nullptr;
            int got = failure_code([&] {
                switch (entry) {
                case kPush:
                    pushed = RstPushWriteJPEG::create(&mem, &h, &o, 0);
                    break;
                case kJPEG:
                    made = RstWriteJPEG::create(in, &mem, &o, 0);
                    break;
                case kJFIF:
                    made = RstWriteJFIF::create(in, &mem, &o, 0);
                    break;
                default:
                    made = RstEncodeJPEG::create(in, &o);
                    break;
                }
            });
            EXPECT_EQ(got, c.want[entry]);
            if (got != 1) {
                EXPECT_EQ(mem.size(), 0) << "nothing written";
                in->end();
            } else if (entry == kPush) {
                rst_end_push_writer(pushed);
                in->end();
            } else {
                made->end();
            }
            // A writer ended before its lines records that; not this test's business.
            rst_status_context()->exchange_status(1);
        }
    }
}

TEST(JPEGEncodeNode, ChunksFormOneStream) {
    std::vector<uint8_t> px = make_page(100, 10, 1);
    RstRoot* in = raster(px, RstHeader(100, 10, 8, 1, rst_color_type_gray()));
    RstEncodeJPEG* e = RstEncodeJPEG::create(in, nullptr);
    ASSERT_NE(e, nullptr);
    RstHeader h(*e);
    EXPECT_EQ(h.encoding_form, RST_ENCODE_JPEG);
    int chunk = e->line_bytes();
    EXPECT_GE(chunk, 1600);
    std::vector<uint8_t> buf(static_cast<size_t>(chunk)), all;
    int n;
    int reads = 0;
    while ((n = e->read(buf.data())) > 0) {
        EXPECT_LE(n, chunk);
        all.insert(all.end(), buf.begin(), buf.begin() + n);
        ++reads;
    }
    e->end();
    ASSERT_GT(all.size(), 4u);
    EXPECT_EQ(all[0], 0xFF);
    EXPECT_EQ(all[1], 0xD8);
    EXPECT_EQ(all[2], 0xFF);
    EXPECT_EQ(all[3], 0xC4); // no application segment
    EXPECT_EQ(all[all.size() - 2], 0xFF);
    EXPECT_EQ(all.back(), 0xD9);
    EXPECT_EQ(find_bytes(all, {0xFF, 0xD9}), static_cast<long>(all.size()) - 2);
}

TEST(JPEGEncodeNode, DefaultsAndRefusals) {
    std::vector<uint8_t> px = make_page(32, 16, 3);
    {
        RstRoot* in = raster(px, RstHeader(32, 16, 8, 3, rst_color_type_ycbcr()));
        RstEncodeJPEG* e = RstEncodeJPEG::create(in, nullptr);
        ASSERT_NE(e, nullptr);
        std::vector<uint8_t> buf(static_cast<size_t>(e->line_bytes())), all;
        int n;
        while ((n = e->read(buf.data())) > 0) {
            all.insert(all.end(), buf.begin(), buf.begin() + n);
        }
        e->end();
        long sof = find_bytes(all, {0xFF, 0xC0});
        ASSERT_GT(sof, 0);
        EXPECT_EQ(all[sof + 11], 0x21); // 4:2:2
        long dqt = find_bytes(all, {0xFF, 0xDB});
        EXPECT_EQ(all[dqt + 5], 8); // quality 75: 16 -> 8
    }
    for (int q : {101, -1, -65536 + 75}) {
        RstRoot* in = raster(px, RstHeader(32, 16, 8, 3, rst_color_type_ycbcr()));
        RstEncodeJPEGOption o(q, RST_JPEG_SAMPLING_422);
        EXPECT_EQ(failure_code([&] { RstEncodeJPEG::create(in, &o); }), -2) << q;
        in->end();
    }
    RstRoot* in16 = raster(px, RstHeader(16, 16, 16, 1, rst_color_type_gray()));
    EXPECT_EQ(failure_code([&] { RstEncodeJPEG::create(in16, nullptr); }), -3);
    in16->end();
    EXPECT_EQ(failure_code([&] { RstEncodeJPEG::create(nullptr, nullptr); }), -2);
}

} // namespace
