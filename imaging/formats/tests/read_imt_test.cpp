// The IMT readers: the header reader's statuses and texts, the canvas every
// record becomes (boxes, colours, lines, backgrounds), the thumbnail reader,
// and the records that must give no canvas at all, however they lie.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_imt_header.h"
#include "imaging/formats/read_imt_thumb.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/formats/tests/ims_test_support.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/raster_rig.h"

namespace {

using ims_test::imt_record;
using ims_test::ImtStream;
using kv::test::StatusRecorder;
using Canvas = RstMRCCanvas;

// Builds the two streams of a page side by side. add keeps them in step by filling in where the
// bytes land; a test that needs a false offset or length must call records.object itself, because
// add overwrites both fields.
struct Streams {
    ImtStream records;
    // Never empty: an empty byte array is no usable stream.
    std::vector<uint8_t> data = {0xEE};

    // The record with its data appended to the data stream.
    Streams& add(RstIMTObject r, const std::vector<uint8_t>& bytes) {
        // Taken before the bytes are appended, so it is the position of the first of them. With
        // the one starting byte the first object gets offset 1, and after 21 bytes of data the
        // next one gets 22.
        r.Data_offset = int32_t(data.size());
        r.NumBytes = int32_t(bytes.size());
        data.insert(data.end(), bytes.begin(), bytes.end());
        records.object(r);
        return *this;
    }
};

// Every line of a node, ended afterwards.
std::vector<std::vector<uint8_t>> lines_of(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<std::vector<uint8_t>> lines;
    auto* r = held.as<RstRead>();
    EXPECT_NE(r, nullptr);
    if (r) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        // Keeps the n bytes each read reports, so for coded data a line is a chunk of code and the
        // last one may be shorter than the buffer.
        for (int n; (n = r->read(line.data())) > 0;) {
            lines.emplace_back(line.begin(), line.begin() + n);
        }
    }
    return lines;
}

// Drops the line boundaries, so that a test can compare content without depending on how the
// reader splits it.
std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> v;
    for (const auto& l : lines) {
        v.insert(v.end(), l.begin(), l.end());
    }
    return v;
}

// Reads both streams and checks every object while the data stream lives.
struct Read {
    // Declared first so that it already records when the constructor body creates the canvas, and
    // is destroyed after everything else.
    StatusRecorder recorder;
    // Own copies, which the storages below point into. The declaration order matters: the vectors
    // must outlive the storages, and the storages the canvas.
    std::vector<uint8_t> records, data;
    std::unique_ptr<ByteArrayInputStorage> r, d;
    std::unique_ptr<Canvas> canvas;

    explicit Read(const Streams& s) : Read(s.records.bytes, s.data) {}
    Read(std::vector<uint8_t> rec, std::vector<uint8_t> dat)
        : records(std::move(rec)), data(std::move(dat)) {
        // Made only after both vectors have been moved into the members, so the storages point at
        // the members' bytes and not at the constructor's arguments, which end with it.
        r = std::make_unique<ByteArrayInputStorage>(records.data(), int(records.size()));
        d = std::make_unique<ByteArrayInputStorage>(data.data(), int(data.size()));
        canvas.reset(RstReadIMTToMRCCanvas::create(r.get(), d.get(), nullptr));
    }
    // Ends the canvas while the storages it reads from still live.
    ~Read() { canvas.reset(); }
};

// One byte per pixel and no row padding, so a 7 by 3 image is 21 bytes.
std::vector<uint8_t> gray_rows(int w, int h, uint8_t seed) {
    return ims_test::counting(size_t(w) * size_t(h), seed);
}

TEST(ReadIMT, RawObjectsBecomeACanvasInStreamOrder) {
    Streams s;
    s.records = ImtStream(200, 100);
    const std::vector<uint8_t> image = gray_rows(7, 3, 1);
    const std::vector<uint8_t> rgb = ims_test::counting(5 * 2 * 3, 9);
    // Two rows of 16 one-bit pixels, 2 bytes each.
    const std::vector<uint8_t> m = {0xF0, 0x0F, 0xAA, 0x55};
    s.add(imt_record(RST_IMS_IMAGE, 7, 3, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0, 10, 20),
          image);
    RstIMTObject mc =
        imt_record(RST_IMS_MASKED_COLOR, 16, 2, RST_IMS_UNCOMPRESSED, RST_IMS_RGB, 0, 0, 30, 40);
    // The record's colour space describes the separation colour, while its data is a mask of one
    // bit per pixel. A row of 16 pixels is therefore 2 bytes, where 16 RGB pixels would take 48.
    mc.Row_bytes = 2; // a 1-bit mask of an RGB colour
    mc.Sep[0] = 200, mc.Sep[1] = 100, mc.Sep[2] = 50;
    s.add(mc, m);
    s.add(imt_record(RST_IMS_THUMBNAIL, 2, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0),
          {1, 2, 3, 4});
    // A mask is no object on its own: it is joined to the image record that follows, so these two
    // records must stay next to each other.
    RstIMTObject mask =
        imt_record(RST_IMS_MASK, 5, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_REVERSE_1, 0, 0, 50, 60);
    s.add(mask, {0x80, 0x40});
    s.add(imt_record(RST_IMS_IMAGE, 5, 2, RST_IMS_UNCOMPRESSED, RST_IMS_RGB, 0, 0, 50, 60), rgb);
    // A rectangle carries no pixel data; its colour comes from Sep and its shape from the box, and
    // the reader makes up the mask.
    RstIMTObject rect =
        imt_record(RST_IMS_COLOR_RECT, 9, 4, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0, 1, 2);
    rect.Sep[0] = 33;
    s.add(rect, {});
    // The count includes the page end itself: six objects and the end make 7.
    s.records.end(7);

    Read read(s);
    ASSERT_NE(read.canvas, nullptr) << read.recorder.last().second;
    Canvas& c = *read.canvas;
    EXPECT_EQ(c.width, 200);
    EXPECT_EQ(c.height, 100);
    // The first object is not bilevel, so the background is 8-bit gray at 255, which is white.
    EXPECT_EQ(c.background().color_type, rst_color_type_gray());
    EXPECT_EQ(c.background().bits, 8);
    EXPECT_EQ(c.background().samples, std::vector<uint8_t>{255});
    // Six records leave four objects: the thumbnail is dropped, and the mask and its image become
    // one.
    ASSERT_EQ(c.objects.size(), 4u) << "the thumbnail is no page object";

    auto* image_object = dynamic_cast<Canvas::UnmaskedImage*>(c.objects[0]);
    ASSERT_NE(image_object, nullptr);
    EXPECT_EQ(image_object->rectangle.left, 10);
    // Edges are inclusive: left 10 and width 7 give right 10 + 7 - 1 = 16.
    EXPECT_EQ(image_object->rectangle.right, 16);
    EXPECT_EQ(image_object->rectangle.top, 20);
    EXPECT_EQ(image_object->rectangle.bottom, 22);
    EXPECT_EQ(joined(lines_of(image_object->image())), image);

    auto* color = dynamic_cast<Canvas::MaskedColor*>(c.objects[1]);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->color().color_type, rst_color_type_rgb());
    EXPECT_EQ(color->color().samples, (std::vector<uint8_t>{200, 100, 50}));
    RstNodePtr color_mask(color->mask());
    // Copied before release() below hands the node to lines_of, which ends it.
    const RstHeader mh(*color_mask.get());
    EXPECT_EQ(mh.bits, 1);
    EXPECT_EQ(mh.samples, 1);
    // The mask reads as reversed gray of one bit although its record says RGB.
    EXPECT_EQ(mh.color_type, rst_color_type_gray_reverse());
    EXPECT_EQ(joined(lines_of(color_mask.release())), m);

    auto* masked = dynamic_cast<Canvas::MaskedImage*>(c.objects[2]);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->rectangle.left, 50);
    EXPECT_EQ(joined(lines_of(masked->image())), rgb);
    EXPECT_EQ(joined(lines_of(masked->mask())), (std::vector<uint8_t>{0x80, 0x40}));

    auto* filled = dynamic_cast<Canvas::MaskedColor*>(c.objects[3]);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(filled->color().samples, std::vector<uint8_t>{33});
    EXPECT_EQ(filled->color().color_type, rst_color_type_gray());
    RstNodePtr ones(filled->mask());
    const RstHeader oh(*ones.get());
    EXPECT_EQ(oh.width, 9);
    EXPECT_EQ(oh.height, 4);
    EXPECT_EQ(oh.bits, 1);
    const auto rows = lines_of(ones.release());
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        // Nine one-bit pixels take 2 bytes. In the second only the top bit lies within the width,
        // so the other seven are padding and stay unchecked.
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[0], 0xFF);
        EXPECT_EQ(row[1] & 0x80, 0x80);
    }
}

TEST(ReadIMT, CodedObjectsReadTheirWindowWhole) {
    Streams s;
    s.records = ImtStream(64, 64);
    s.data = {9, 9, 9}; // data need not start at 0
    // Plain counting bytes, not the output of a G4 coder. The test can pass only if the reader
    // hands on the window undecoded: 37 bytes from offset 3, with nothing from before it.
    const std::vector<uint8_t> g4 = ims_test::counting(37, 3);
    s.add(imt_record(RST_IMS_BILEVEL_IMAGE, 64, 64, RST_IMS_MMR, RST_IMS_GRAY_REVERSE_1, 0, 0), g4);
    s.records.end(2);
    Read read(s);
    ASSERT_NE(read.canvas, nullptr);
    auto* o = dynamic_cast<Canvas::UnmaskedImage*>(read.canvas->objects.at(0));
    ASSERT_NE(o, nullptr);
    RstNodePtr image(o->image());
    EXPECT_EQ(RstHeader(*image.get()).encoding_form, RST_ENCODE_MMR);
    EXPECT_EQ(joined(lines_of(image.release())), g4);
}

TEST(ReadIMT, BilevelFirstObjectGivesABilevelBackground) {
    struct Case {
        int32_t space;
        const RstColorType* type;
        uint8_t value;
    };
    // Both backgrounds are white. Reversed gray writes white as 0 and plain gray as 1, so the
    // value has to follow the colour space of the first object.
    const Case cases[] = {{RST_IMS_GRAY_REVERSE_1, rst_color_type_gray_reverse(), 0},
                          {RST_IMS_GRAY_1, rst_color_type_gray(), 1}};
    for (const Case& k : cases) {
        Streams s;
        s.records = ImtStream(16, 8);
        s.add(imt_record(RST_IMS_BILEVEL_IMAGE, 16, 8, RST_IMS_UNCOMPRESSED, k.space, 0, 0),
              std::vector<uint8_t>(16, 0x3C));
        s.records.end(2);
        Read read(s);
        ASSERT_NE(read.canvas, nullptr);
        EXPECT_EQ(read.canvas->background().color_type, k.type);
        EXPECT_EQ(read.canvas->background().bits, 1);
        EXPECT_EQ(read.canvas->background().samples, std::vector<uint8_t>{k.value});
    }
}

TEST(ReadIMT, BoxFromTheMatrix) {
    struct Case {
        float a, d;
        int32_t e, f;
        bool ok;
        Canvas::Rectangle box;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The scales round to whole pixels, the sign of the height scale is dropped, and f is the edge
    // just below the box. In the first case 99.6 gives width 100 and right 10 + 100 - 1 = 109;
    // -50.2 gives height 50, so the box runs from 80 - 50 = 30 to 79. In the second 50.5 rounds up
    // to 51, so the top is 100 - 51 = 49. NaN, the infinities and 3e9, which is above the int32
    // maximum of 2147483647, must be refused.
    const Case cases[] = {
        {99.6f, -50.2f, 10, 80, true, {10, 109, 30, 79}},
        {99.4f, 50.5f, 0, 100, true, {0, 98, 49, 99}},
        {nan, 10, 0, 10, false, {}},
        {10, inf, 0, 10, false, {}},
        {-inf, 10, 0, 10, false, {}},
        {3e9f, 10, 0, 10, false, {}},
        {10, -3e9f, 0, 10, false, {}},
        {10, 10, 0, INT32_MIN, false, {}}, // the bottom leaves the word's range
        {10, 10, INT32_MAX, 10, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.d << " " << k.e << " " << k.f);
        Streams s;
        s.records = ImtStream(200, 200);
        // The raster is 4 by 2 in each case, so none of the expected boxes can come from the pixel
        // size.
        RstIMTObject r =
            imt_record(RST_IMS_IMAGE, 4, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0);
        r.Ctm_a = k.a, r.Ctm_d = k.d, r.Ctm_e = k.e, r.Ctm_f = k.f;
        s.add(r, gray_rows(4, 2, 0));
        s.records.end(2);
        Read read(s);
        if (!k.ok) {
            EXPECT_EQ(read.canvas, nullptr);
            EXPECT_TRUE(
                read.recorder.saw(RST_E_HEADER, "RstReadIMSToMRCCanvasCore::convert_to_canvas()"));
            continue;
        }
        ASSERT_NE(read.canvas, nullptr);
        const Canvas::Rectangle& b = read.canvas->objects.at(0)->rectangle;
        EXPECT_EQ(b.left, k.box.left);
        EXPECT_EQ(b.right, k.box.right);
        EXPECT_EQ(b.top, k.box.top);
        EXPECT_EQ(b.bottom, k.box.bottom);
    }
}

// Streams that give no canvas: the status the reader reports, and its text.
TEST(ReadIMT, BrokenStreamsGiveNoCanvas) {
    const auto image = [](int32_t w = 4, int32_t h = 2) {
        return imt_record(RST_IMS_IMAGE, w, h, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0);
    };
    const auto mask = [] {
        return imt_record(RST_IMS_MASK, 8, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_REVERSE_1, 0, 0);
    };
    // The report's text names the stage that refused the stream: first_object while the headers
    // are checked, convert_to_canvas while objects are built, create for a stream of another
    // format.
    const char* convert = "RstReadIMSToMRCCanvasCore::convert_to_canvas()";
    const char* create = "RstReadIMTToMRCCanvas::create()";
    const char* first = "RstReadIMSHeaderCore::first_object()";
    struct Case {
        const char* name;
        std::function<Streams()> make;
        int code;
        const char* text; // null: no report at all
    };
    const std::vector<Case> cases = {
        {"a page end alone",
         [] {
             // The records are well formed but hold no object, which is refused before any
             // conversion starts.
             Streams s;
             s.records.end(1);
             return s;
         },
         RST_E_HEADER, "RstReadIMTToMRCCanvas::private_header()"},
        {"a mask last",
         [&] {
             // The mask waits for an image that never comes; the reader must fail at the page end
             // rather than drop the mask.
             Streams s;
             s.add(mask(), {1, 2});
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a mask before a bilevel image",
         [&] {
             // A bilevel image cannot take a waiting mask, even when its size and data are good.
             Streams s;
             s.add(mask(), {1, 2});
             s.add(imt_record(RST_IMS_BILEVEL_IMAGE, 8, 2, RST_IMS_UNCOMPRESSED,
                              RST_IMS_GRAY_REVERSE_1, 0, 0),
                   {1, 2});
             s.records.end(3);
             return s;
         },
         RST_E_HEADER, convert},
        {"a wrong NumObjects",
         [&] {
             // One object and the page end are 2 records, but the end claims 3. This is caught
             // while the headers are checked, before any object data is looked at.
             Streams s;
             s.add(image(), gray_rows(4, 2, 0));
             s.records.end(3);
             return s;
         },
         RST_E_HEADER, first},
        {"a bad Color_space",
         [&] {
             // The record and its data are otherwise good, so the colour space alone must stop the
             // conversion.
             Streams s;
             RstIMTObject r = image();
             r.Color_space = 17;
             s.add(r, gray_rows(4, 2, 0));
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"an unknown object type",
         [&] {
             Streams s;
             RstIMTObject r = image();
             r.Object_type = 5;
             s.add(r, gray_rows(4, 2, 0));
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"data past the data stream's end",
         [&] {
             // The object's window is 8 bytes from offset 1 and so needs 9 bytes of data; dropping
             // one leaves 8, just one too few.
             Streams s;
             s.add(image(), gray_rows(4, 2, 0));
             s.data.pop_back();
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a data offset past the end",
         [&] {
             // Goes through records.object because add would replace the offset. INT32_MAX + 8
             // does not fit in 32 bits: a bounds check that added the two as int32 could wrap to a
             // negative end and let the window through.
             Streams s;
             RstIMTObject r = image();
             r.Data_offset = INT32_MAX;
             r.NumBytes = 8;
             s.records.object(r);
             s.data = gray_rows(4, 2, 0);
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a negative data offset",
         [&] {
             // The window would end at -4 + 8 = 4, well within the 16 bytes of data, so a check of
             // the end alone would not catch it; the start must be checked too.
             Streams s;
             RstIMTObject r = image();
             r.Data_offset = -4;
             r.NumBytes = 8;
             s.records.object(r);
             s.data = gray_rows(4, 4, 0);
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        // Raw rows shorter than a line, or fewer bytes than H rows, would
        // have the raw reader hand out lines it never read.
        {"Row_bytes below the line size",
         [&] {
             Streams s;
             RstIMTObject r = image();
             s.add(r, gray_rows(4, 2, 0));
             // Cuts off the record that add has just written, keeping its data, and the changed
             // one takes its place. Its rows are 3 bytes where 4 gray pixels need 4. The window of
             // 8 bytes fits the 9 in the stream and covers 3 * 2 = 6, so neither of those limits
             // refuses it.
             s.records.bytes.resize(s.records.bytes.size() - RstIMTObject::kBytes);
             r.Data_offset = 0, r.NumBytes = 8, r.Row_bytes = 3;
             s.records.object(r);
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"NumBytes below Row_bytes × H",
         [&] {
             Streams s;
             RstIMTObject r = image();
             // Two rows of 4 bytes need 8. The data stream does hold 8, so the window of 7 lies
             // inside it and only the comparison with the image size can fail.
             r.Data_offset = 0, r.NumBytes = 7;
             s.records.object(r);
             s.data = gray_rows(4, 2, 0);
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a negative width",
         [&] {
             Streams s;
             s.add(image(-4, 2), {});
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a negative NumBytes",
         [&] {
             // Offset and data stay harmless here, so the negative length has to be refused for
             // itself.
             Streams s;
             RstIMTObject r = image();
             r.NumBytes = -8;
             s.records.object(r);
             s.data = gray_rows(4, 2, 0);
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"a negative page size",
         [&] {
             // The object is good; it is the page's own width that cannot make a canvas.
             Streams s;
             s.records = ImtStream(-2480, 3508);
             s.add(image(), gray_rows(4, 2, 0));
             s.records.end(2);
             return s;
         },
         RST_E_HEADER, convert},
        {"an .imx magic",
         [] {
             // Another format is reported by create itself, as the private header reader stays
             // silent about it so that a caller can go on to try other formats.
             Streams s;
             s.records = ImtStream(10, 10, 300, 0x786D692E);
             s.records.end(1);
             return s;
         },
         RST_E_FORMAT, create},
        {"version 0x10001",
         [] {
             // The magic is right here and only the version differs, which still counts as another
             // format and not as a damaged header.
             Streams s;
             s.records = ImtStream(10, 10, 300, RST_IMT_MAGIC, 0x10001);
             s.records.end(1);
             return s;
         },
         RST_E_FORMAT, create},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Streams s = k.make();
        Read read(s);
        EXPECT_EQ(read.canvas, nullptr);
        // Looks through the recorded reports rather than at the last one only, since a failure
        // deep in the reader can be followed by further reports from its callers.
        EXPECT_TRUE(read.recorder.saw(k.code, k.text))
            << read.recorder.last().first << " " << read.recorder.last().second;
    }
}

// Every report, the warnings too.
class ReadIMTHeader : public codec_test::QuietReports {};

TEST_F(ReadIMTHeader, StatusesAndTexts) {
    const auto image = [] {
        // The header reader is given no data stream, so this record can describe pixels that no
        // test supplies.
        return imt_record(RST_IMS_IMAGE, 4, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 8, 0);
    };
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        int status;
        std::vector<std::pair<int, std::string>> reports; // of the constructor
        bool returned;                                    // by private_header
    };
    const std::vector<Case> cases = {
        {"27 bytes",
         [] {
             // One byte short of the 28-byte header.
             auto v = ImtStream().bytes;
             v.pop_back();
             return v;
         },
         RST_E_IO,
         {{RST_E_IO, "RstReadIMSHeaderCore::init()"}},
         false},
        {"a record cut at 40 bytes",
         [&] {
             auto v = ImtStream().object(image()).bytes;
             // The header is whole and the object record stops after 40 bytes, so the failure
             // comes from reading the first object.
             v.resize(RstIMSHeader::kBytes + 40);
             return v;
         },
         RST_E_IO,
         {{RST_E_IO, "RstReadIMSHeaderCore::first_object()"}},
         false},
        {"IMT words missing",
         [&] {
             auto v = ImtStream().object(image()).bytes;
             // The part of the record shared with IMS is whole and the cut falls in the words IMT
             // adds after it, so a different method reports the failure.
             v.resize(RstIMSHeader::kBytes + RstIMSObject::kBytes + 20);
             return v;
         },
         RST_E_IO,
         {{RST_E_IO, "RstReadIMTHeader::set_position_and_ctm"}},
         false},
        {"no page end",
         [&] { return ImtStream().object(image()).bytes; },
         RST_E_IO,
         {{RST_E_IO, "RstReadIMSHeaderCore::first_object()"}},
         false},
        {"a wrong NumObjects",
         [&] { return ImtStream().object(image()).end(1).bytes; },
         RST_E_HEADER,
         {{RST_E_HEADER, "RstReadIMSHeaderCore::first_object()"}},
         false},
        {"a page end alone", [] { return ImtStream().end(1).bytes; }, RST_E_HEADER, {}, false},
        {"a bad Color_space is a warning",
         [&] {
             // For the header reader an unusable colour space is only a warning: status 13, and
             // the header is still returned. Turning such an object into a canvas is what fails,
             // as BrokenStreamsGiveNoCanvas shows.
             RstIMTObject r = image();
             r.Color_space = 3;
             return ImtStream().object(r).end(2).bytes;
         },
         13,
         {{13, "RstReadIMSHeaderCore::init()"}},
         true},
        {"a header of zero resolution is a warning",
         [&] { return ImtStream(100, 100, 0).object(image()).end(2).bytes; },
         13,
         {{13, "RstReadIMSHeaderCore::init()"}},
         true},
        {"an IMS magic reads the same",
         [&] { return ImtStream(100, 100, 300, RST_IMS_MAGIC).object(image()).end(2).bytes; },
         1,
         {},
         true},
        {"another magic",
         [] { return ImtStream(10, 10, 300, 0x786D692E).end(1).bytes; },
         RST_E_FORMAT,
         {},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uint8_t> bytes = k.make();
        {
            // The constructor and the helper are checked apart, each from an empty list, as both
            // add to the same reports.
            reports().clear();
            ByteArrayInputStorage in(bytes.data(), int(bytes.size()));
            RstReadIMTHeader h(&in);
            EXPECT_EQ(h.status(), k.status);
            EXPECT_EQ(reports(), k.reports);
        }
        reports().clear();
        // A fresh storage, as the first one has been read from by the constructor above.
        ByteArrayInputStorage in(bytes.data(), int(bytes.size()));
        std::unique_ptr<RstReadIMTHeader> h(rst_read_imt_private_header(&in));
        EXPECT_EQ(bool(h), k.returned);
        std::vector<std::pair<int, std::string>> expected = k.reports;
        // The helper repeats the constructor's reports and adds one of its own with the same
        // status, for warnings as well as errors. A cut header thus gives two RST_E_IO reports,
        // and a page end alone, on which the constructor is silent, gives one. Status 1 and a
        // foreign format add nothing.
        if (k.status != 1 && k.status != RST_E_FORMAT) {
            expected.emplace_back(k.status, "RstReadIMTToMRCCanvas::private_header()");
        }
        EXPECT_EQ(reports(), expected) << "not this format: no report";
    }
    reports().clear();
    EXPECT_EQ(rst_read_imt_private_header(nullptr), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::pair<int, std::string>>{
                             {RST_E_INVALID, "RstReadIMTToMRCCanvas::private_header()"}}));
}

TEST(ReadIMTThumb, TakesTheFirstThumbnail) {
    Streams s;
    s.records = ImtStream(64, 64);
    s.add(imt_record(RST_IMS_IMAGE, 4, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0),
          gray_rows(4, 2, 0));
    // 3 by 2 RGB pixels, 18 bytes. The second thumbnail differs in width and in samples, so taking
    // the wrong one shows in the header as well as in the pixels.
    const std::vector<uint8_t> first = ims_test::counting(3 * 2 * 3, 40);
    s.add(imt_record(RST_IMS_THUMBNAIL, 3, 2, RST_IMS_UNCOMPRESSED, RST_IMS_RGB, 0, 0), first);
    s.add(imt_record(RST_IMS_THUMBNAIL, 2, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0),
          {1, 2, 3, 4});
    s.records.end(4);
    StatusRecorder recorder;
    ByteArrayInputStorage r(s.records.bytes.data(), int(s.records.bytes.size()));
    ByteArrayInputStorage d(s.data.data(), int(s.data.size()));
    RstNodePtr thumb(RstReadIMTThumb::create(&r, &d, nullptr));
    ASSERT_NE(thumb.get(), nullptr);
    // Copied while the node is still held; lines_of ends it below.
    const RstHeader h(*thumb.get());
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.samples, 3);
    EXPECT_EQ(h.color_type, rst_color_type_rgb());
    EXPECT_EQ(joined(lines_of(thumb.release())), first);

    // Without one: none, and nothing reported.
    Streams none;
    none.add(imt_record(RST_IMS_IMAGE, 4, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0),
             gray_rows(4, 2, 0));
    none.records.end(2);
    recorder.clear();
    ByteArrayInputStorage r2(none.records.bytes.data(), int(none.records.bytes.size()));
    ByteArrayInputStorage d2(none.data.data(), int(none.data.size()));
    EXPECT_EQ(RstReadIMTThumb::create(&r2, &d2, nullptr), nullptr);
    EXPECT_TRUE(recorder.reports().empty());

    // A thumbnail whose data leaves the stream.
    Streams cut;
    cut.add(imt_record(RST_IMS_THUMBNAIL, 2, 2, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, 0, 0),
            {1, 2, 3, 4});
    // The thumbnail's window is bytes 1 to 4 of a stream of 5; cutting it to 3 leaves only two of
    // the four. Unlike a page without a thumbnail, this must be reported.
    cut.data.resize(3);
    cut.records.end(2);
    ByteArrayInputStorage r3(cut.records.bytes.data(), int(cut.records.bytes.size()));
    ByteArrayInputStorage d3(cut.data.data(), int(cut.data.size()));
    EXPECT_EQ(RstReadIMTThumb::create(&r3, &d3, nullptr), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_HEADER, "RstReadIMSThumbCore::create_thumbnail_reader()"));
}

} // namespace
