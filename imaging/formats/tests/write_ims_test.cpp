// The IMS stream writer: the exact bytes of header, records, padding and page
// end, the back-patched words, white and colour words, the sub-sampling word
// of a lone JPEG, and every refusal (nothing half-written is counted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"
#include "imaging/formats/ims_header.h"
#include "imaging/formats/tests/ims_test_support.h"
#include "imaging/formats/write_ims.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using Canvas = RstMRCCanvas;

Canvas::ConstantColor white() {
    return Canvas::ConstantColor({255}, rst_color_type_gray(), 8);
}

// A raw raster whose every byte is `value`.
RstRoot* filled(int w, int h, int bits, int samples, const RstColorType* type, uint8_t value = 0x5A,
                int form = RST_FORM_RAW) {
    const size_t line = size_t(rst_raw_line_bytes(w, bits, samples));
    std::vector<std::vector<uint8_t>> lines(size_t(h), std::vector<uint8_t>(line, value));
    return ScriptedLines::create(RstHeader(w, h, bits, samples, type, form), lines, nullptr);
}

RstRoot* gray(int w, int h, uint8_t value = 0x5A) {
    return filled(w, h, 8, 1, rst_color_type_gray(), value);
}

RstRoot* mask(int w, int h) {
    return filled(w, h, 1, 1, rst_color_type_gray_reverse(), 0xA5);
}

// A JPEG of a w × h RGB page with the sampling word.
RstRoot* jpeg(int w, int h, uint32_t sampling) {
    RstRoot* source = ScriptedLines::create(kv::test::make_raster_page(w, h, 3), nullptr);
    const RstEncodeJPEGOption option(75, sampling);
    return RstEncodeJPEG::create(source, &option);
}

std::vector<uint8_t> bytes_of(MemoryOutputStorage& out) {
    std::unique_ptr<InputStorage> in(out.create_input_storage());
    std::vector<uint8_t> v(size_t(in->size()));
    if (!v.empty()) {
        EXPECT_EQ(in->read(v.data(), int(v.size())), int(v.size()));
    }
    return v;
}

int32_t word_at(const std::vector<uint8_t>& v, size_t at) {
    return at + 4 <= v.size() ? int32_t(rst_ims_word(v.data() + at)) : INT32_MIN;
}

struct Written {
    int result = 0;
    std::vector<uint8_t> bytes;
};

// Writes the canvas (and thumbnail) at 300 dpi; the writer is ended.
Written write(Canvas* canvas, RstRoot* thumbnail = nullptr, int32_t* sub_sampling = nullptr) {
    MemoryOutputStorage out;
    Written w;
    RstWriteIMS* writer = RstWriteIMS::create(canvas, &out, thumbnail, 300, 300);
    EXPECT_NE(writer, nullptr);
    if (!writer) {
        return w;
    }
    RstNodePtr held(writer);
    w.result = writer->write();
    if (sub_sampling) {
        *sub_sampling = writer->sub_sampling();
    }
    EXPECT_EQ(writer->write(), 0) << "a second write writes nothing";
    held.reset();
    w.bytes = bytes_of(out);
    return w;
}

// Object types and NumBytes of the records, walking the stream as written.
struct Walk {
    std::vector<int32_t> types;
    std::vector<RstIMSObject> records;
    int32_t count = -1;
    bool ended = false;
};

Walk walk(const std::vector<uint8_t>& v) {
    Walk w;
    size_t at = RstIMSHeader::kBytes;
    while (at + 8 <= v.size()) {
        if (uint32_t(word_at(v, at)) == RST_IMS_PAGE_END) {
            w.count = word_at(v, at + 4);
            w.ended = at + 8 == v.size();
            break;
        }
        if (at + RstIMSObject::kBytes > v.size()) {
            break;
        }
        const RstIMSObject r = RstIMSObject::from_bytes(v.data() + at);
        w.types.push_back(r.Object_type);
        w.records.push_back(r);
        at += RstIMSObject::kBytes + size_t(rst_ims_padded_size(r.NumBytes));
    }
    return w;
}

TEST(WriteIMS, HeaderRecordPaddingAndPageEndBytes) {
    Canvas* c = Canvas::create(2480, 3508, white());
    c->objects.push_back(Canvas::UnmaskedImage::create(gray(5, 1, 0x11), {100, 104, 200, 200}));
    const Written w = write(c);
    const std::vector<uint8_t> head = {0x2E, 0x69, 0x6D, 0x73, 0x00, 0x00, 0x01, 0x00, 0xB0, 0x09,
                                       0x00, 0x00, 0xB4, 0x0D, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00,
                                       0x2C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    ASSERT_EQ(w.bytes.size(), 28u + 68u + 8u + 8u);
    EXPECT_EQ(w.result, int(w.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + 28), head);
    const RstIMSObject r = RstIMSObject::from_bytes(w.bytes.data() + 28);
    EXPECT_EQ(r.Object_type, RST_IMS_IMAGE);
    EXPECT_EQ(r.X_offset, 100);
    EXPECT_EQ(r.Y_offset, 200);
    EXPECT_EQ(r.X_extent, 5);
    EXPECT_EQ(r.Y_extent, 1);
    EXPECT_EQ(r.Row_bytes, 5);
    EXPECT_EQ(r.Compression, RST_IMS_UNCOMPRESSED);
    EXPECT_EQ(r.Color_space, RST_IMS_GRAY_8);
    EXPECT_EQ(r.NumBytes, 5) << "the data length, not the padded one";
    const std::vector<uint8_t> data_and_pad(w.bytes.begin() + 96, w.bytes.begin() + 104);
    EXPECT_EQ(data_and_pad, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11, 0x11, 0, 0, 0}));
    const std::vector<uint8_t> end(w.bytes.end() - 8, w.bytes.end());
    EXPECT_EQ(end, (std::vector<uint8_t>{0xED, 0xFE, 0xAD, 0xDE, 0x02, 0x00, 0x00, 0x00}));
}

TEST(WriteIMS, RecordsOfEachObjectKind) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> fill;
        bool thumbnail;
        std::vector<int32_t> types;
    };
    const std::vector<Case> cases = {
        {"masked image: mask, then image",
         [](Canvas& c) {
             c.objects.push_back(
                 Canvas::MaskedImage::create(gray(16, 4), mask(16, 4), {0, 15, 0, 3}));
         },
         false,
         {RST_IMS_MASK, RST_IMS_IMAGE}},
        {"two objects and a thumbnail",
         [](Canvas& c) {
             c.objects.push_back(Canvas::UnmaskedImage::create(gray(8, 2), {0, 7, 0, 1}));
             c.objects.push_back(
                 Canvas::MaskedColor::create(Canvas::ConstantColor({0}, rst_color_type_gray(), 8),
                                             mask(9, 3), {10, 18, 10, 12}));
         },
         true,
         {RST_IMS_IMAGE, RST_IMS_MASKED_COLOR, RST_IMS_THUMBNAIL}},
        {"a 1-bit image is a bilevel image",
         [](Canvas& c) { c.objects.push_back(Canvas::UnmaskedImage::create(mask(8, 8), {})); },
         false,
         {RST_IMS_BILEVEL_IMAGE}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas* c = Canvas::create(64, 48, white());
        k.fill(*c);
        const Written w = write(c, k.thumbnail ? gray(4, 3) : nullptr);
        const Walk s = walk(w.bytes);
        EXPECT_EQ(s.types, k.types);
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(s.count, int32_t(k.types.size()) + 1);
        EXPECT_EQ(w.result, int(w.bytes.size()));
        if (k.thumbnail) {
            const RstIMSObject& t = s.records.back();
            EXPECT_EQ(t.X_offset, 0);
            EXPECT_EQ(t.X_extent, 4);
            EXPECT_EQ(t.Y_extent, 3);
        }
    }
}

TEST(WriteIMS, WhiteSepAndRowBytesFollowTheColourAndTheRaster) {
    struct Case {
        const char* name;
        RstRoot* raster;
        std::vector<uint8_t> color; // empty: an unmasked image
        const RstColorType* color_type;
        int32_t space;
        int32_t row_bytes;
        std::vector<int32_t> white, sep;
    };
    const std::vector<Case> cases = {
        {"raw RGB image",
         filled(10, 2, 8, 3, rst_color_type_rgb()),
         {},
         nullptr,
         RST_IMS_RGB,
         30,
         {255, 255, 255},
         {0, 0, 0}},
        {"raw YCbCr image",
         filled(10, 2, 8, 3, rst_color_type_ycbcr()),
         {},
         nullptr,
         RST_IMS_YCBCR,
         30,
         {255, 128, 128},
         {0, 0, 0}},
        {"gray image", gray(3, 2), {}, nullptr, RST_IMS_GRAY_8, 3, {255, 255, 255}, {0, 0, 0}},
        {"RGB masked colour: the mask's own row bytes",
         mask(21, 2),
         {200, 10, 7},
         rst_color_type_rgb(),
         RST_IMS_RGB,
         3,
         {255, 255, 255},
         {200, 10, 7}},
        {"gray masked colour",
         mask(8, 1),
         {77},
         rst_color_type_gray(),
         RST_IMS_GRAY_8,
         1,
         {255, 255, 255},
         {77, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas* c = Canvas::create(64, 48, white());
        if (k.color.empty()) {
            c->objects.push_back(Canvas::UnmaskedImage::create(k.raster, {1, 2, 3, 4}));
        } else {
            c->objects.push_back(Canvas::MaskedColor::create(
                Canvas::ConstantColor(k.color, k.color_type, 8), k.raster, {1, 2, 3, 4}));
        }
        const Written w = write(c);
        const Walk s = walk(w.bytes);
        ASSERT_EQ(s.records.size(), 1u);
        const RstIMSObject& r = s.records[0];
        EXPECT_EQ(r.Color_space, k.space);
        EXPECT_EQ(r.Row_bytes, k.row_bytes);
        EXPECT_EQ(r.NumBytes, r.Row_bytes * r.H);
        EXPECT_EQ(std::vector<int32_t>(r.Est_object_white_Sep, r.Est_object_white_Sep + 3),
                  k.white);
        EXPECT_EQ(std::vector<int32_t>(r.Sep, r.Sep + 3), k.sep);
        EXPECT_EQ(r.X_extent, 2);
        EXPECT_EQ(r.Y_extent, 2);
    }
}

TEST(WriteIMS, SubSamplingOfALoneJPEG) {
    struct Case {
        uint32_t sampling;
        int32_t word;
    };
    const Case cases[] = {{RST_JPEG_SAMPLING_444, 1},
                          {RST_JPEG_SAMPLING_422, 2},
                          {RST_JPEG_SAMPLING_420, 3},
                          {RST_JPEG_SAMPLING_411, 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        for (bool thumbnail : {false, true}) {
            Canvas* c = Canvas::create(64, 48, white());
            c->objects.push_back(
                Canvas::UnmaskedImage::create(jpeg(64, 48, k.sampling), {0, 63, 0, 47}));
            int32_t sub = 0;
            const Written w = write(c, thumbnail ? gray(4, 3) : nullptr, &sub);
            ASSERT_GT(w.result, 0);
            EXPECT_EQ(word_at(w.bytes, 24), thumbnail ? 1 : k.word);
            EXPECT_EQ(sub, thumbnail ? 1 : k.word);
            const Walk s = walk(w.bytes);
            ASSERT_FALSE(s.records.empty());
            EXPECT_EQ(s.records[0].Compression, RST_IMS_JPEG);
            EXPECT_EQ(s.records[0].Row_bytes, 0);
            EXPECT_TRUE(s.ended);
        }
    }
    // Two JPEG objects: the header keeps 1.
    Canvas* c = Canvas::create(64, 48, white());
    c->objects.push_back(
        Canvas::UnmaskedImage::create(jpeg(64, 48, RST_JPEG_SAMPLING_420), {0, 63, 0, 47}));
    c->objects.push_back(
        Canvas::UnmaskedImage::create(jpeg(16, 16, RST_JPEG_SAMPLING_420), {0, 15, 0, 15}));
    const Written w = write(c);
    EXPECT_EQ(word_at(w.bytes, 24), 1);
    EXPECT_EQ(walk(w.bytes).count, 3);
}

// Every coded line of a node, joined.
std::vector<uint8_t> code_of(RstRoot* node) {
    RstNodePtr held(node);
    auto* r = held.as<RstRead>();
    std::vector<uint8_t> code, line(size_t(r ? r->line_bytes() : 0));
    for (int n; r && (n = r->read(line.data())) > 0;) {
        code.insert(code.end(), line.begin(), line.begin() + n);
    }
    return code;
}

// JPEG data as a coded raster of w × h delivering `chunk` bytes a line.
RstRoot* coded_jpeg(const std::vector<uint8_t>& code, int w, int h, size_t chunk) {
    std::vector<std::vector<uint8_t>> lines;
    for (size_t at = 0; at < code.size(); at += chunk) {
        lines.emplace_back(code.begin() + long(at),
                           code.begin() + long(std::min(code.size(), at + chunk)));
    }
    return ScriptedLines::create(RstHeader(w, h, 8, 3, rst_color_type_ycbcr(), RST_ENCODE_JPEG),
                                 lines, nullptr);
}

// A lone JPEG's data is held only until its head has come: the record
// carries the data whole, in whatever pieces its head arrives, and none of
// it when that head cannot tell the stream its sampling.
TEST(WriteIMS, ALoneJPEGReachesTheStreamWholeOrNotAtAll) {
    const std::vector<uint8_t> code = code_of(jpeg(64, 48, RST_JPEG_SAMPLING_420));
    ASSERT_GT(code.size(), 600u);
    for (size_t chunk : {size_t(1), size_t(7), size_t(100), size_t(600), code.size()}) {
        SCOPED_TRACE(chunk);
        Canvas* c = Canvas::create(64, 48, white());
        c->objects.push_back(
            Canvas::UnmaskedImage::create(coded_jpeg(code, 64, 48, chunk), {0, 63, 0, 47}));
        int32_t sub = 0;
        const Written w = write(c, nullptr, &sub);
        ASSERT_GT(w.result, 0);
        EXPECT_EQ(sub, 3);
        const Walk s = walk(w.bytes);
        ASSERT_EQ(s.records.size(), 1u);
        ASSERT_EQ(s.records[0].NumBytes, int32_t(code.size()));
        const auto data = w.bytes.begin() + RstIMSHeader::kBytes + RstIMSObject::kBytes;
        EXPECT_TRUE(std::equal(code.begin(), code.end(), data));
        EXPECT_TRUE(s.ended);
    }
    // The luminance sampled 1 x 2: no SubSampling word has it.
    std::vector<uint8_t> tall = code;
    for (size_t i = 0; i + 12 < tall.size(); ++i) {
        if (tall[i] == 0xFF && tall[i + 1] == 0xC0) {
            tall[i + 11] = 0x12;
            break;
        }
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int code;
    } cases[] = {
        {"not JPEG", ims_test::counting(700), RST_E_IO},
        {"a head cut short", std::vector<uint8_t>(code.begin(), code.begin() + 40), RST_E_IO},
        {"luminance sampled 1 x 2", tall, RST_E_HEADER},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StatusRecorder recorder;
        Canvas* c = Canvas::create(64, 48, white());
        c->objects.push_back(
            Canvas::UnmaskedImage::create(coded_jpeg(k.data, 64, 48, 16), {0, 63, 0, 47}));
        const Written w = write(c);
        EXPECT_EQ(w.result, 0);
        EXPECT_TRUE(recorder.saw(k.code, "RstWriteIMS::write_image()"));
        EXPECT_EQ(w.bytes.size(), size_t(RstIMSHeader::kBytes + RstIMSObject::kBytes))
            << "the record's words, none of its data";
    }
}

TEST(WriteIMS, RefusedObjectsWriteNoRecord) {
    struct Case {
        const char* name;
        std::function<Canvas::MRCObject*()> object;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"CMYK masked colour",
         [] {
             return Canvas::MaskedColor::create(
                 Canvas::ConstantColor({1, 2, 3, 4}, rst_color_type_cmyk(), 8), mask(8, 2), {});
         },
         RST_E_HEADER, "RstWriteIMS::write_object()"},
        {"LZW raster",
         [] {
             return Canvas::UnmaskedImage::create(
                 filled(8, 2, 8, 1, rst_color_type_gray(), 0, RST_ENCODE_TIFF_LZW), {});
         },
         RST_E_BROKEN, "RstWriteIMS::write()"},
        {"a 4-bit gray image has no colour space",
         [] {
             return Canvas::UnmaskedImage::create(filled(8, 2, 4, 1, rst_color_type_gray()), {});
         },
         RST_E_BROKEN, "RstWriteIMS::write()"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StatusRecorder recorder;
        Canvas* c = Canvas::create(64, 48, white());
        c->objects.push_back(k.object());
        ASSERT_NE(c->objects.back(), nullptr);
        const Written w = write(c);
        EXPECT_EQ(w.result, 0);
        EXPECT_TRUE(recorder.saw(k.code, k.text));
        EXPECT_EQ(w.bytes.size(), size_t(RstIMSHeader::kBytes)) << "no record, no page end";
    }
}

TEST(WriteIMS, CreateRefusalsStillOwnCanvasAndThumbnail) {
    // ASan tells of a leak or a second release.
    StatusRecorder recorder;
    MemoryOutputStorage out;
    EXPECT_EQ(RstWriteIMS::create(nullptr, &out, gray(2, 2), 300, 300), nullptr);
    EXPECT_EQ(RstWriteIMS::create(Canvas::create(4, 4, white()), nullptr, gray(2, 2), 300, 300),
              nullptr);
    EXPECT_EQ(RstWriteIMS::create(Canvas::create(4, 4, white()), &out, gray(2, 2), 0, 300),
              nullptr);
    EXPECT_EQ(RstWriteIMS::create(Canvas::create(4, 4, white()), &out, nullptr, 300, -1), nullptr);
    MemoryOutputStorage closed;
    closed.close();
    EXPECT_EQ(RstWriteIMS::create(Canvas::create(4, 4, white()), &closed, nullptr, 300, 300),
              nullptr);
    for (const auto& r : recorder.reports()) {
        EXPECT_EQ(r, std::make_pair(int(RST_E_INVALID), std::string("RstWriteIMS::create()")));
    }
    EXPECT_EQ(recorder.reports().size(), 5u);
}

TEST(WriteIMS, DataOfTwoGigabytesOrMoreIsRefusedBeforeWriting) {
    // 46341 × 46341 8-bit samples is just above 2^31 bytes; nothing is read.
    StatusRecorder recorder;
    MemoryOutputStorage out;
    Canvas* c = Canvas::create(64, 48, white());
    RstWriteIMS* writer = RstWriteIMS::create(c, &out, nullptr, 300, 300);
    ASSERT_NE(writer, nullptr);
    RstNodePtr held(writer);
    const size_t before = size_t(out.size());
    RstRoot* huge =
        ScriptedLines::create(RstHeader(46341, 46341, 8, 1, rst_color_type_gray()), {}, nullptr);
    EXPECT_EQ(writer->write_object(huge, {0, 0, 0, 0}, RST_IMS_IMAGE, nullptr), RST_E_HEADER);
    EXPECT_TRUE(recorder.saw(RST_E_HEADER, "RstWriteIMS::write_object()"));
    EXPECT_EQ(size_t(out.size()), before);
    EXPECT_EQ(writer->records_written(), 0);
}

} // namespace
