/*
 * Tests the translation between raster headers and the records a Tamvir codec works with, and the
 * reader that pulls lines out of a codec instance. The first half turns headers into descriptions
 * and back, covering format words, color codes, palettes and compression flags. The second half
 * feeds RstReadTamvir from a TestDecoder: begin supplies the description, then each line call
 * fills one line, and results other than 1 arrive as reports. The last test goes the other way and
 * lets a consumer pull a reader's input through the instance interface.
 */
#include "imaging/core/create.h"
#include "imaging/core/header_tamvir.h"
#include "imaging/core/read_tamvir.h"
#include "imaging/core/status.h"
#include "imaging/core/tamvir.h"

#include <gtest/gtest.h>

#include "tests/support/imaging/quiet_reports.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Tamvir : public codec_test::QuietReports {};

using Report = std::pair<int, std::string>;

// The upper half of a format word is the number of bits per pixel and the lower half the color
// code. Three samples of 8 bits are 24, or 0x18, and RGB is 8, which gives 0x00180008; CMYK has 32
// bits and code 96, which gives 0x00200060. Color types without a code, here CMY and HSL, get
// 0xFFFF and are not reported.
TEST_F(Tamvir, FormatWordsAndFlagsOfHeaders) {
    struct Case {
        RstHeader h;
        uint32_t format;
    } cases[] = {
        {RstHeader(5, 2, 8, 3, rst_color_type_rgb()), 0x00180008},
        {RstHeader(5, 2, 8, 1, rst_color_type_gray()), 0x00080048},
        {RstHeader(5, 2, 1, 1, rst_color_type_gray_reverse()), 0x00010049},
        {RstHeader(5, 2, 8, 4, rst_color_type_cmyk()), 0x00200060},
        {RstHeader(5, 2, 8, 3, rst_color_type_cmy()), 0x0018FFFF},
        {RstHeader(5, 2, 8, 3, rst_color_type_hsl()), 0x0018FFFF},
    };
    for (const Case& c : cases) {
        RstHeaderTamvir t(c.h);
        EXPECT_EQ(t.description().format, c.format);
        EXPECT_EQ(t.description().flags, 0x00010200u);
        EXPECT_EQ(t.description().width, 5);
        EXPECT_EQ(t.description().height, 2);
        EXPECT_EQ(t.description().colormap, nullptr);
        EXPECT_EQ(t.color_code(), int(c.format & 0xFFFF));
        EXPECT_EQ(t.channels(), c.h.samples);
    }
    EXPECT_TRUE(reports().empty());
}

// Each pair in the table has to hold in both directions. Outside it the mapping loses information:
// a type without a code, or a null type, becomes 0xFFFF, and an unknown code becomes the none
// type.
TEST_F(Tamvir, ColorCodesBothWays) {
    const std::pair<const RstColorType*, int> table[] = {
        {rst_color_type_rgb(), 8},           {rst_color_type_icclab(), 37},
        {rst_color_type_itulab(), 39},       {rst_color_type_ycbcr(), 40},
        {rst_color_type_lstar(), 71},        {rst_color_type_gray(), 72},
        {rst_color_type_gray_reverse(), 73}, {rst_color_type_cmyk(), 96},
    };
    for (auto [type, code] : table) {
        EXPECT_EQ(rst_tamvir_color_code(type), code);
        EXPECT_EQ(rst_tamvir_color_type(code), type);
    }
    EXPECT_EQ(rst_tamvir_color_code(rst_color_type_cmy()), 0xFFFF);
    EXPECT_EQ(rst_tamvir_color_code(nullptr), 0xFFFF);
    EXPECT_EQ(rst_tamvir_color_type(0xFFFF), rst_color_type_none());
    EXPECT_EQ(rst_tamvir_color_type(9), rst_color_type_none());

    RstHeaderTamvir t(RstHeader(1, 1, 8, 1, rst_color_type_gray()));
    // Has to change the header field and the format word together. The color code goes from 0x48
    // to 0x47, and the 8 bits per pixel in the upper half stay.
    t.set_color_type(rst_color_type_lstar());
    EXPECT_EQ(t.color_type, rst_color_type_lstar());
    EXPECT_EQ(t.description().format, 0x00080047u);
}

TEST_F(Tamvir, HeadersFromDescriptions) {
    // Bits per sample are the bits per pixel divided by the samples: 0x0030 is 48, and over 3
    // YCbCr samples that is 16. For 0x00200008 the color code alone would mean 3 samples, but the
    // flags say 4, so 32 bits give 8 each.
    struct Case {
        uint32_t format;
        uint32_t flags;
        int samples;
        int bits;
        const RstColorType* type;
    } cases[] = {
        {0x00180008, 0x00010200, 3, 8, rst_color_type_rgb()},
        {0x00300028, 0, 3, 16, rst_color_type_ycbcr()},
        {0x00010049, 0x00010200, 1, 1, rst_color_type_gray_reverse()},
        {0x00200008, 0x010200FF, 4, 8, rst_color_type_rgb()}, // four-sample flags
        {0x00200060, 0xFF020100, 4, 8, rst_color_type_cmyk()},
    };
    for (const Case& c : cases) {
        RstTamvirDescription d{7, 3, c.format, c.flags, nullptr};
        RstHeaderTamvir t(d);
        EXPECT_TRUE(t.valid());
        EXPECT_EQ(t.width, 7);
        EXPECT_EQ(t.height, 3);
        EXPECT_EQ(t.samples, c.samples);
        EXPECT_EQ(t.bits, c.bits);
        EXPECT_EQ(t.color_type, c.type);
        EXPECT_EQ(t.encoding_form, 0);
        // The incoming flags differ from case to case, even 0 is taken, yet the header's own
        // description ends up with the same standard word.
        EXPECT_EQ(t.description().flags, 0x00010200u) << "rebuilt from the header";
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(Tamvir, UnknownColorCodeWithoutPaletteIsRefused) {
    // The lower halves 0xFFFF, 0 and 0x30 match no color type, so the number of samples is
    // unknown. The header is left empty and invalid after a single report.
    for (uint32_t format : {0x0018FFFFu, 0x00080000u, 0x00080030u}) {
        reports().clear();
        RstTamvirDescription d{7, 3, format, 0x00010200, nullptr};
        RstHeaderTamvir t(d); // must not divide by the missing channel count
        EXPECT_FALSE(t.valid());
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0], (Report{-3, "RstHeaderTamvir::RstHeaderTamvir()"}));
        EXPECT_EQ(t.samples, 0);
        EXPECT_EQ(t.width, 0);
    }
}

TEST_F(Tamvir, PaletteTableBothWays) {
    uint8_t planes[768];
    for (int i = 0; i < 768; ++i) {
        planes[i] = uint8_t(i * 7 + 3);
    }
    // With a palette, 8 bits per pixel and the RGB code describe one index sample, not three color
    // samples. Without it, 8 bits would have to be shared by three.
    RstTamvirDescription d{4, 4, 0x00080008, 0x00010200, planes};
    RstHeaderTamvir t(d);
    ASSERT_TRUE(t.has_colormap());
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.bits, 8);
    EXPECT_EQ(t.colormap->bits(), 8);
    EXPECT_EQ(t.colormap->components(), 3);
    EXPECT_EQ(t.colormap->entries(), 256);
    // The description keeps 256 bytes for each component, one plane after the other, while the
    // colormap keeps the components of an entry side by side. Component 2 of entry 10 is therefore
    // value 32 in the colormap and byte 522 in the planes.
    EXPECT_EQ(t.colormap->values()[3 * 10 + 2], planes[512 + 10]);
    ASSERT_NE(t.description().colormap, nullptr);
    EXPECT_NE(t.description().colormap, planes) << "points at its own table";
    EXPECT_EQ(std::memcmp(t.description().colormap, planes, 768), 0);

    // A copy needs a table of its own. If it kept the pointer of the original, its description
    // would dangle once the original is gone.
    RstHeaderTamvir copy(t);
    ASSERT_NE(copy.description().colormap, nullptr);
    EXPECT_NE(copy.description().colormap, t.description().colormap);
    EXPECT_EQ(std::memcmp(copy.description().colormap, planes, 768), 0);

    // Fewer than 256 entries: the rest of every plane is 0.
    uint8_t three[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    RstHeader h(4, 4, 8, 1, rst_color_type_rgb());
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 3, three));
    RstHeaderTamvir small(h);
    // Entry 1 is 4 5 6, so its second component, 5, lands at 256 + 1. Entry 2 is 7 8 9, and its
    // third component, 9, lands at 512 + 2.
    const uint8_t* p = small.description().colormap;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[256 + 1], 5);
    EXPECT_EQ(p[512 + 2], 9);
    for (int plane = 0; plane < 3; ++plane) {
        for (int j = 3; j < 256; ++j) {
            ASSERT_EQ(p[256 * plane + j], 0);
        }
    }
}

TEST_F(Tamvir, ColormapsThePaletteCannotHoldAreRefused) {
    // The palette holds exactly 3 planes of 256 bytes. Each case breaks one limit: 300 entries,
    // 16-bit values, one component, four components.
    struct Case {
        int bits, components, entries;
    } cases[] = {{8, 3, 300}, {16, 3, 4}, {8, 1, 16}, {8, 4, 2}};
    for (const Case& c : cases) {
        reports().clear();
        RstHeader h(4, 4, 8, 1, rst_color_type_rgb());
        h.colormap = RstCountedPtr<RstColormap>(new RstColormap(c.bits, c.components, c.entries));
        // This colormap was made without values, so they are set here before the header looks at
        // it.
        std::memset(h.colormap->values(), 0x5A, size_t(h.colormap->byte_size()));
        RstHeaderTamvir t(h);
        EXPECT_FALSE(t.valid());
        EXPECT_EQ(t.description().colormap, nullptr);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].first, -3);
    }
}

TEST_F(Tamvir, CompressionFlags) {
    // Forms with no matching flag give -1, which differs from the 0 of form 0. Forms 11 and 12
    // share 0x800, so a form cannot always be told from its flag.
    const std::pair<int, int> table[] = {{0, 0},     {1, 0x8000},  {2, 0x10000}, {3, 0x100},
                                         {4, 0x20},  {6, 0x20000}, {7, 0x40000}, {9, 1},
                                         {10, 0x10}, {11, 0x800},  {12, 0x800},  {13, 0x2000},
                                         {5, -1},    {8, -1},      {15, -1},     {99, -1}};
    for (auto [form, flag] : table) {
        RstHeader h(1, 1, 8, 1, rst_color_type_gray(), form);
        EXPECT_EQ(rst_tamvir_compression_flag(h), flag) << "form " << form;
    }
    // Form 14 is the one checked with two depths: 4 bits give 0x200 and 8 bits give 0x400.
    EXPECT_EQ(rst_tamvir_compression_flag(RstHeader(1, 1, 4, 1, rst_color_type_gray(), 14)), 0x200);
    EXPECT_EQ(rst_tamvir_compression_flag(RstHeader(1, 1, 8, 1, rst_color_type_gray(), 14)), 0x400);
}

TEST_F(Tamvir, HeaderRecordOfTheWriters) {
    uint8_t two[6] = {10, 20, 30, 40, 50, 60};
    RstHeader h(9, 11, 8, 1, rst_color_type_rgb(), 7);
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, two));
    RstWriteTamvirHeader w(h, 300);
    RstTamvirHeaderRecord* r = w.data();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->description.width, 9);
    EXPECT_EQ(r->description.height, 11);
    EXPECT_EQ(r->description.format, 0x00080008u);
    EXPECT_EQ(r->description.flags, 0x00010200u);
    // The record points at the table of w.tamvir() and has no copy, so it must not be used after
    // `w` is gone. Entry 1 is 40 50 60, which puts 50 at 256 + 1.
    EXPECT_EQ(r->description.colormap, w.tamvir()->description().colormap);
    EXPECT_EQ(r->description.colormap[256 + 1], 50);
    EXPECT_EQ(r->parameter, 300);
    EXPECT_EQ(r->compression, 0x40000);
    EXPECT_EQ(r->reserved[0] | r->reserved[1] | r->reserved[2], 0);
    EXPECT_EQ(w.width, 9) << "keeps the raster header";
}

TEST_F(Tamvir, FailedInstance) {
    RstInstanceTamvir* failed = rst_tamvir_instance_failed(-12);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->status, -12);
    RstTamvirDescription d{};
    uint8_t line[4];
    // A failed instance answers begin and line with its status, so a caller needs no separate
    // check before calling them.
    EXPECT_EQ(failed->begin(failed, &d), -12);
    EXPECT_EQ(failed->line(failed, line), -12);
    EXPECT_EQ(failed->end(failed), 1); // freed: the leak check would see it otherwise
    RstInstanceTamvir* other = rst_tamvir_instance_failed(0);
    // A null instance is refused with -2 and nothing is freed, so `other` still has to be ended by
    // the next call.
    EXPECT_EQ(other->end(nullptr), -2);
    EXPECT_EQ(other->end(other), 1);
}

// --- reading through an instance -------------------------------------------

// A decoder that hands out prepared lines; `results` override the line
// results one by one (missing ones are 1).
struct TestDecoder {
    // First member, so that the callbacks can cast the instance pointer back to the TestDecoder.
    RstInstanceTamvir base;
    RstTamvirDescription description;
    // This vector, `results` and `calls` belong to the test and have to outlive the decoder. The
    // call count can so be read even after the decoder is deleted.
    std::vector<Bytes>* lines;
    std::vector<int>* results;
    int* calls;
    size_t next;

    static RstInstanceTamvir* make(RstTamvirDescription d, std::vector<Bytes>* lines,
                                   std::vector<int>* results, int* calls) {
        auto* dec = new TestDecoder{{1, begin, line, end}, d, lines, results, calls, 0};
        return &dec->base;
    }
    // Passes the prepared description on unchecked, so a test can offer layouts that the reader
    // has to refuse.
    static int begin(RstInstanceTamvir* i, void* record) {
        auto* self = reinterpret_cast<TestDecoder*>(i);
        *static_cast<RstTamvirDescription*>(record) = self->description;
        return 1;
    }
    // Counts every call, even one that fails. The whole prepared line is copied whatever the
    // reader's line size is, so `out` must have room for it. On a result of 0 or less `out` is
    // left alone, and any clearing seen by a test was done by the reader.
    static int line(RstInstanceTamvir* i, void* out) {
        auto* self = reinterpret_cast<TestDecoder*>(i);
        ++*self->calls;
        size_t n = self->next++;
        int r = n < self->results->size() ? (*self->results)[n] : 1;
        if (r > 0 && n < self->lines->size()) {
            std::memcpy(out, (*self->lines)[n].data(), (*self->lines)[n].size());
        }
        return r;
    }
    static int end(RstInstanceTamvir* i) {
        delete reinterpret_cast<TestDecoder*>(i);
        return 1;
    }
};

class TestTamvirReader : public RstReadTamvir {
public:
    // Hands the instance over to the reader; the tests do not end it themselves afterwards.
    explicit TestTamvirReader(RstInstanceTamvir* instance) { set_instance(instance); }
    static TestTamvirReader* create(RstInstanceTamvir* instance) {
        RstNodePtr holder(new TestTamvirReader(instance));
        return rst_create_end<TestTamvirReader>(holder);
    }
};

TEST_F(Tamvir, ReaderPullsLinesAndStopsAtTheHeight) {
    std::vector<Bytes> lines = {{1, 2, 3}, {4, 5, 6}};
    std::vector<int> results;
    int calls = 0;
    RstTamvirDescription d{1, 2, 0x00180008, 0x00010200, nullptr};
    RstNodePtr node(TestTamvirReader::create(TestDecoder::make(d, &lines, &results, &calls)));
    auto* r = node.as<TestTamvirReader>();
    RstHeader h(*r);
    EXPECT_EQ(h.samples, 3);
    EXPECT_EQ(h.color_type, rst_color_type_rgb());
    // One pixel of 24 bits makes a line of 3 bytes.
    EXPECT_EQ(r->line_bytes(), 3);
    Bytes out(3);
    for (const Bytes& want : lines) {
        EXPECT_EQ(r->read(out.data()), 3);
        EXPECT_EQ(out, want);
    }
    EXPECT_EQ(r->read(out.data()), 0);
    // The third read returned 0 from the reader's own line count, without asking the codec.
    EXPECT_EQ(calls, 2) << "no call after the height";
    // This reader was given a ready-made instance, and reset reports -5 here instead of starting
    // again.
    r->reset();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], (Report{-5, "RstReadTamvir::reset()"}));
}

// A codec writes (bits per pixel x width + 7) / 8 bytes into the reader's
// line; a description whose layout disagrees with the reader's line size, or
// asks for a line past the bound, must be refused before any line is read.
TEST_F(Tamvir, DescriptionsTheLineBufferCannotHoldAreRefusedBeforeReading) {
    // At width 8, 25 bits per pixel make the codec write 25 bytes, while three samples of 8 bits
    // need 24. Two bits over three samples leave 0 bits each, and 9 bits leave 3, which is no
    // usable depth. The last case is one pixel wider than the bound divided by 3, so its line is
    // longer than the bound.
    struct Case {
        const char* what;
        int32_t width;
        uint32_t format;
    } cases[] = {
        {"25 bits RGB", 8, 0x00190008},
        {"fewer bits than samples", 8, 0x00020008},
        {"3 bits per sample", 8, 0x00090008},
        {"negative width", -8, 0x00180008},
        {"line past the bound", int32_t(RST_TAMVIR_MAX_LINE_BYTES / 3 + 1), 0x00180008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports().clear();
        // As large as `out` below, so if the codec were called after all, the test would fail on
        // its count and not write past the buffer.
        std::vector<Bytes> lines(2, Bytes(64, 0xAB));
        std::vector<int> results;
        int calls = 0;
        RstTamvirDescription d{c.width, 2, c.format, 0x00010200, nullptr};
        RstNodePtr node(TestTamvirReader::create(TestDecoder::make(d, &lines, &results, &calls)));
        auto* r = node.as<TestTamvirReader>();
        // Creation succeeds even for a refused description. The refusal shows in the line size of
        // 0 and in a read that delivers nothing.
        ASSERT_NE(r, nullptr);
        Bytes out(64);
        EXPECT_EQ(r->line_bytes(), 0);
        EXPECT_EQ(r->read(out.data()), 0);
        EXPECT_EQ(calls, 0) << "the codec never got a line to write";
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports()[0], (Report{-3, "RstHeaderTamvir::RstHeaderTamvir()"}));
    }
    // The largest line inside the bound is still a valid description.
    RstTamvirDescription big{int32_t(RST_TAMVIR_MAX_LINE_BYTES / 3), 1, 0x00180008, 0x00010200,
                             nullptr};
    reports().clear();
    // A third of the bound, rounded down, times 3 bytes per pixel never exceeds the bound.
    EXPECT_TRUE(RstHeaderTamvir(big).valid());
    EXPECT_TRUE(reports().empty());
}

TEST_F(Tamvir, ReaderReportsLineResultsOtherThanOne) {
    std::vector<Bytes> lines = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // Line by line: a warning with data, a failure, a plain 0, and a good line that is not read
    // here.
    std::vector<int> results = {2, -13, 0, 1};
    int calls = 0;
    RstTamvirDescription d{2, 4, 0x00080048, 0x00010200, nullptr};
    RstNodePtr node(TestTamvirReader::create(TestDecoder::make(d, &lines, &results, &calls)));
    auto* r = node.as<TestTamvirReader>();
    Bytes out(2, 0xEE);
    EXPECT_EQ(r->read(out.data()), 2) << "a warning delivers the line";
    EXPECT_EQ(out, (Bytes{1, 1}));
    // Here a failed line gives a count of 0, the same as the end of the image, so only the reports
    // tell the two apart.
    EXPECT_EQ(r->read(out.data()), 0);
    EXPECT_EQ(out, (Bytes{0, 0})) << "an undelivered line is zero-filled";
    EXPECT_EQ(r->read(out.data()), 0);
    EXPECT_EQ(reports(), (std::vector<Report>{{2, "RstReadTamvir::read()"},
                                              {-13, "RstReadTamvir::read()"},
                                              {0, "RstReadTamvir::read()"}}));
}

TEST_F(Tamvir, FailedInstanceReachesTheReaderAndIsEnded) {
    RstNodePtr node(TestTamvirReader::create(rst_tamvir_instance_failed(-12)));
    auto* r = node.as<TestTamvirReader>();
    RstHeader h(*r);
    // The begin call returned -12, so there is no description and the header stays empty. The
    // report names header() because that is where begin's result first shows.
    EXPECT_EQ(h.width, 0);
    uint8_t line[1];
    EXPECT_EQ(r->read(line), 0);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0], (Report{-12, "RstReadTamvir::header()"}));
}

TEST_F(Tamvir, ThrowingObserverCarriesTheDecoderFailure) {
    // Replaces the recording observer of the fixture, which is returned and deleted here, by the
    // default one that throws.
    delete rst_status_context()->replace_observer(new RstObserver);
    std::vector<Bytes> lines = {{9}};
    std::vector<int> results = {-11};
    int calls = 0;
    RstTamvirDescription d{1, 1, 0x00080048, 0x00010200, nullptr};
    RstNodePtr node(TestTamvirReader::create(TestDecoder::make(d, &lines, &results, &calls)));
    uint8_t line[1];
    try {
        node.as<TestTamvirReader>()->read(line);
        ADD_FAILURE() << "no throw";
    } catch (const RstStatus& s) {
        EXPECT_EQ(s.code(), -11);
    }
}

// A consumer pulling the reader's input through the source record.
class GrayLines : public RstRead {
public:
    // One 8-bit sample with the RGB type and a colormap makes this a palette image, so each byte
    // of a line is an index.
    void header(RstHeader& h) const override {
        h = RstHeader(3, 2, 8, 1, rst_color_type_rgb());
        h.colormap = map;
    }
    // The first line is all 10 and the second all 11, so a consumer can tell which one it got.
    int read(uint8_t* line) override {
        if (next_ >= 2) {
            return 0;
        }
        std::memset(line, 10 + next_++, 3);
        return 3;
    }
    void reset() override { next_ = 0; }
    RstCountedPtr<RstColormap> map{new RstColormap(8, 3, 1, (const uint8_t*)"\x11\x22\x33")};

private:
    int next_ = 0;
};

class SourceReader : public RstReadTamvir {
public:
    explicit SourceReader(RstRoot* input) : RstReadTamvir(input) {}
};

TEST_F(Tamvir, SourceRecordOffersTheInputToAConsumer) {
    RstNodePtr gray_holder(new GrayLines);
    RstRoot* input = rst_create_end<RstRoot>(gray_holder);
    RstInputGuard guard(input);
    RstNodePtr node(rst_create_end(new SourceReader(input), guard));
    ASSERT_TRUE(node);
    // Here the roles are reversed: the reader offers an instance, and its begin and line calls
    // draw on the GrayLines input.
    RstInstanceTamvir* src = node.as<SourceReader>()->source();
    EXPECT_EQ(src->status, 1);
    RstTamvirDescription d{};
    EXPECT_EQ(src->begin(src, &d), 1);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.format, 0x00080008u);
    ASSERT_NE(d.colormap, nullptr);
    // The single entry is 0x11 0x22 0x33, and its second component is the first byte of the second
    // plane.
    EXPECT_EQ(d.colormap[256], 0x22) << "the palette outlives the call";
    uint8_t line[3];
    EXPECT_EQ(src->line(src, line), 1);
    EXPECT_EQ(line[0], 10);
    EXPECT_EQ(src->line(src, line), 1);
    // After the two lines of the input the result is 0, which a consumer has to take as no line
    // delivered.
    EXPECT_EQ(src->line(src, line), 0);
    EXPECT_EQ(src->end(src), 1);
}

} // namespace
