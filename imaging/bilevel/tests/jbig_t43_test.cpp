// The T.43 writer and reader: the stream head of every colour mode, the
// Gray-coded bit planes, palettes, plane order, incomplete images, and the
// reader's refusals of heads and BIHs that do not fit together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/bilevel/tests/jbig_support.h"
#include "imaging/core/color_type.h"
#include "imaging/core/push_write.h"
#include "imaging/core/ruvalin_stream.h"

namespace {

using namespace jbig_test;
using kv::test::Raster;
using kv::test::StatusRecorder;

// Tests the T.43 writer and reader mainly by round trip: a generated raster is coded, its head is
// checked byte by byte, and the reader must give the same lines back. Where the moment of output
// or a refusal matters, the push writer or the codec handle is driven directly. Reader tests keep
// a valid coded image and use `rehead` to put another head in front of it, built from
// `header_segment` and `end_segment`, so the outcome depends on the head. StatusRecorder collects
// the reported codes and is cleared between cases that share it.
Raster noise(int width, int height, int bits, int samples, const RstColorType* type,
             uint32_t seed = 5) {
    Raster r(width, height, bits, samples);
    r.header.color_type = type;
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < r.line_bytes; ++i)
            // Smooth runs with some noise, as scanned pages have.
            r.line(y)[i] = uint8_t(((i * 7 + y) / 16 * 37) ^ (rng() % 8 == 0 ? rng() : 0));
        // The unused low bits have to be zero for the byte comparisons after a round trip. At 333
        // pixels of three 1-bit samples, 999 bits fill 125 bytes with one bit over, so the last
        // byte is masked with 0xFE.
        int pad = int(int64_t(r.line_bytes) * 8 - int64_t(width) * bits * samples);
        if (pad)
            r.line(y)[r.line_bytes - 1] &= uint8_t(0xFF << pad);
    }
    return r;
}

// The terminating zero is left out, so the text can stand inside a segment whose length counts
// just the letters.
Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The result counts from the start of `s` even when the search begins at `from`, so it can be used
// directly as an index or to search on from the next byte.
size_t find(const Bytes& s, const Bytes& what, size_t from = 0) {
    auto it = std::search(s.begin() + long(from), s.end(), what.begin(), what.end());
    return it == s.end() ? std::string::npos : size_t(it - s.begin());
}

TEST(JbigT43Writer, OneBitRgbHead) {
    Raster r = noise(1728, 100, 1, 3, rst_color_type_rgb());
    Bytes s = write_t43(r);
    Bytes head = cat({{0xFF, 0xA8, 0xFF, 0xE1, 0x00, 0x12},
                      text("G3FAX"),
                      {0x00, 0x07, 0xCD, 0x00, 0xC8, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00},
                      {0xFF, 0xE1, 0x00, 0x08},
                      text("G3FAX"),
                      {0xFF}});
    ASSERT_GT(s.size(), head.size() + 20);
    EXPECT_EQ(head, Bytes(s.begin(), s.begin() + long(head.size())));
    // The 20-byte BIH follows the end segment directly. Its byte 2 holds the plane count, here one
    // for each of three 1-bit samples, and byte 18 the order, ILEAVE and SMID together.
    Bytes bih(s.begin() + long(head.size()), s.begin() + long(head.size()) + 20);
    EXPECT_EQ(3, bih[2]);
    EXPECT_EQ(0x03, bih[18]);
    EXPECT_EQ((Bytes{0xFF, 0xA9}), Bytes(s.end() - 2, s.end()));

    ReadBack rb = read_jbig<RstReadJBIGT43>(s);
    ASSERT_TRUE(rb.node);
    EXPECT_EQ(1728, rb.header.width);
    EXPECT_EQ(100, rb.header.height);
    EXPECT_EQ(3, rb.header.samples);
    EXPECT_EQ(1, rb.header.bits);
    EXPECT_EQ(rst_color_type_rgb(), rb.header.color_type);
    // 1728 pixels of 3 bits are 5184 bits, exactly 648 bytes.
    EXPECT_EQ(648, rb.line_bytes);
    EXPECT_EQ(r.bytes, rb.joined());
}

TEST(JbigT43Writer, GrayPlanesAreGrayCoded) {
    Raster r(8, 1, 8, 1);
    std::fill(r.bytes.begin(), r.bytes.end(), 0x80);
    Bytes s = write_t43(r);
    // The end segment is ten bytes long: two of marker, two of length, five of signature and the
    // type 0xFF. The BIE starts right behind it.
    size_t bie = find(s, cat({{0xFF, 0xE1, 0x00, 0x08}, text("G3FAX"), {0xFF}})) + 10;
    // Decode the planes with the engine: plane i's one line, one byte.
    BytesDecoder en(s, 3, bie);
    ASSERT_EQ(0u, rst_jbig_dec_read_header(en.get()));
    ASSERT_EQ(8u, rst_jbig_planes(en.get()));
    ASSERT_EQ(0u, rst_jbig_dec_begin(en.get()));
    Bytes planes;
    // The image is one line high, so each line read finishes a plane and moves the engine on to
    // the next.
    for (int p = 0; p < 8; ++p) {
        uint8_t b = 0;
        ASSERT_EQ(uint32_t(p), rst_jbig_current_plane(en.get()));
        ASSERT_EQ(0u, rst_jbig_dec_get_line(en.get(), &b));
        planes.push_back(b);
    }
    // Gray code is the value XORed with itself shifted right by one: 0x80 ^ 0x40 is 0xC0. Just the
    // top two planes are set, and as all eight pixels are equal each of those planes is 0xFF.
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}), planes);

    Raster page = noise(300, 200, 8, 1, rst_color_type_gray());
    ReadBack rb = read_jbig<RstReadJBIGT43>(write_t43(page));
    EXPECT_EQ(rst_color_type_lstar(), rb.header.color_type);
    EXPECT_EQ(8, rb.header.bits);
    EXPECT_EQ(page.bytes, rb.joined());
}

TEST(JbigT43Writer, ModesRoundTrip) {
    struct Case {
        int bits, samples;
        const RstColorType* type;
        uint8_t mode;
        RstEncodeJBIGT43Option option;
    };
    for (const Case& c : {Case{1, 3, rst_color_type_rgb(), 0, {0, 0, 200, 0}},
                          Case{1, 3, rst_color_type_cmyk(), 1, {16, 0, 300, 0x08}},
                          Case{1, 4, rst_color_type_cmyk(), 2, {0, 0, 200, 0x48}},
                          Case{8, 1, rst_color_type_lstar(), 32, {7, 0, 200, 0x01}},
                          Case{8, 3, rst_color_type_itulab(), 48, {50, 0, 200, 0x80}},
                          Case{8, 3, rst_color_type_itulab(), 48, {0, 0, 200, 0x01}}}) {
        Raster r = noise(333, 120, c.bits, c.samples, c.type);
        Bytes s = write_t43(r, &c.option);
        ASSERT_GT(s.size(), 40u);
        // The mode byte is at offset 17: two bytes of start marker, two of segment marker, two of
        // length, five of signature and six more fields bytes come before it.
        EXPECT_EQ(c.mode, s[17]);
        // Option flag 0x80 changes the second signature character from 3 to 4, and the reader has
        // to accept both forms.
        EXPECT_EQ(c.option.option_flags & 0x80 ? '4' : '3', s[7]);
        ReadBack rb = read_jbig<RstReadJBIGT43>(s);
        ASSERT_TRUE(rb.node) << int(c.mode);
        EXPECT_EQ(r.bytes, rb.joined()) << int(c.mode);
        // Mode 1 has three components, so a page handed in as CMYK with three samples comes back
        // typed as CMY.
        if (c.mode == 1) {
            EXPECT_EQ(rst_color_type_cmy(), rb.header.color_type);
        }
    }
}

Raster palette_page() {
    Raster r = noise(200, 50, 8, 1, rst_color_type_itulab());
    // The pixels are palette indices that may take any 8-bit value, so the map has the full 256
    // entries of three channels, 768 bytes. The values wrap at 256; entry 1 is 21, 28, 35.
    auto* map = new RstColormap(8, 3, 256);
    for (int i = 0; i < 768; ++i)
        map->values()[i] = uint8_t(i * 7);
    r.header.colormap = RstCountedPtr<RstColormap>(map);
    return r;
}

TEST(JbigT43Writer, PaletteImage) {
    Raster r = palette_page();
    Bytes s = write_t43(r);
    Bytes gamut = cat({{0xFF, 0xE1, 0x00, 0x14},
                       text("G3FAX"),
                       {0x01, 0, 0, 0, 100, 0x00, 0x80, 0, 1, 0x00, 0x60, 0, 1}});
    Bytes illuminant = cat({{0xFF, 0xE1, 0x00, 0x0C}, text("G3FAX"), {0x02, 0, 'D', '5', '0'}});
    size_t g = find(s, gamut), i = find(s, illuminant);
    ASSERT_NE(std::string::npos, g);
    ASSERT_NE(std::string::npos, i);
    // The illuminant segment must follow the gamut segment with nothing between them, and the
    // palette segment comes straight after both.
    EXPECT_EQ(g + gamut.size(), i);
    size_t p = i + illuminant.size();
    EXPECT_EQ((Bytes{0xFF, 0xE3, 0, 0, 0x03, 0x10}),
              Bytes(s.begin() + long(p), s.begin() + long(p) + 6));
    // The palette segment has a four-byte length that counts itself: 4 bytes of length, 5 of
    // signature and 7 of fields make 16, and 256 entries of three bytes bring it to 784, or
    // 0x0310.
    EXPECT_EQ(784u, 256u * 3 + 16);
    // The fields start 11 bytes into the segment, after marker, length and signature. Their last
    // four bytes are the entry count, 0x00000100 for 256, and the entries begin at offset 18.
    EXPECT_EQ((Bytes{0x03, 0x00, 0x00, 0, 0, 1, 0}),
              Bytes(s.begin() + long(p) + 11, s.begin() + long(p) + 18));
    EXPECT_EQ(r.header.colormap->values()[3], s[p + 18 + 3]); // entry 1, channel 0

    ReadBack rb = read_jbig<RstReadJBIGT43>(s);
    ASSERT_TRUE(rb.node);
    EXPECT_EQ(rst_color_type_itulab(), rb.header.color_type);
    ASSERT_TRUE(rb.header.has_colormap());
    EXPECT_TRUE(*rb.header.colormap == *r.header.colormap);
    EXPECT_EQ(r.bytes, rb.joined());
}

TEST(JbigT43Writer, PlanesOneAfterTheOtherWaitForTheLastLine) {
    RstHeader h(64, 3000, 8, 1, rst_color_type_gray());
    MemoryOutputStorage storage;
    RstEncodeJBIGT43Option option(0, 0, 200, 0x01);
    RstPushWrite* w = RstPushWriteT43::create(&storage, &h, &option, 0);
    ASSERT_NE(nullptr, w);
    // Creating the writer already puts out the head and the BIH, so this size ends just behind the
    // BIH and its order byte is at `head - 2`.
    int head = storage.size();
    Bytes line(64);
    for (int y = 0; y < 2999; ++y) {
        std::fill(line.begin(), line.end(), uint8_t(y));
        ASSERT_EQ(64, w->write(line.data()));
    }
    // Plane 0 needs its last line before plane 1 can start, so with this order the writer holds
    // everything back; after 2999 of 3000 lines the storage has not grown.
    EXPECT_EQ(head, storage.size());
    ASSERT_EQ(64, w->write(line.data()));
    EXPECT_GT(storage.size(), head);
    w->end();
    Bytes s = storage_bytes(storage);
    EXPECT_EQ(0x02, s[head - 2]); // order byte: ILEAVE alone
    EXPECT_EQ((Bytes{0xFF, 0xA9}), Bytes(s.end() - 2, s.end()));
}

TEST(JbigT43Writer, EndedEarlyHasNoEndMarker) {
    RstHeader h(64, 300, 8, 1, rst_color_type_gray());
    MemoryOutputStorage storage;
    RstPushWrite* w = RstPushWriteT43::create(&storage, &h, nullptr, 0);
    ASSERT_NE(nullptr, w);
    Bytes line(64, 9);
    // 200 of the 300 announced lines are written, so the image is incomplete and ending it must
    // not add the FF A9 that marks a finished stream.
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(64, w->write(line.data()));
    w->end();
    Bytes s = storage_bytes(storage);
    EXPECT_NE((Bytes{0xFF, 0xA9}), Bytes(s.end() - 2, s.end()));
}

TEST(JbigT43Writer, Refusals) {
    StatusRecorder status;
    MemoryOutputStorage storage;
    // These headers are turned down by create itself with -3: reversed 1-bit gray, 8-bit RGB and
    // 16-bit gray.
    for (RstHeader h : {RstHeader(64, 10, 1, 1, rst_color_type_gray_reverse()),
                        RstHeader(64, 10, 8, 3, rst_color_type_rgb()),
                        RstHeader(64, 10, 16, 1, rst_color_type_gray())}) {
        status.clear();
        EXPECT_EQ(nullptr, RstPushWriteT43::create(&storage, &h, nullptr, 0));
        EXPECT_TRUE(status.saw(-3, "RstPushWriteT43::create()"));
    }
    // ITU Lab of 8 bits is a palette image: without a palette the codec
    // refuses it, before any byte.
    RstHeader lab8(64, 10, 8, 1, rst_color_type_itulab());
    EXPECT_EQ(nullptr, RstPushWriteT43::create(&storage, &lab8, nullptr, 0));
    EXPECT_TRUE(status.saw(-203, "RstPushWriteTamvir::initiate()"));
    EXPECT_EQ(0, storage.size());
    // A palette outside mode 16 is refused before the head is written.
    RuvalinStream* stream = rstCreateStreamByRuvalinOutputStorage(&storage);
    // From here the codec is driven without the push writer, to see the code that begin returns. A
    // new encoder is made for each case, and each is ended even though its begin failed; the
    // stream they share is freed last.
    RstInstanceTamvir* c = rst_jbig_t43_encoder_create(stream, 0, 0, 0);
    uint8_t palette[768] = {};
    RstTamvirHeaderRecord rec{};
    rec.description = {64, 10, 0x30008, RST_TAMVIR_FLAGS, palette};
    rec.parameter = 200;
    EXPECT_EQ(-203, c->begin(c, &rec));
    EXPECT_EQ(0, storage.size());
    c->end(c);
    c = rst_jbig_t43_encoder_create(stream, 0, 0, 0);
    rec.description = {64, 10, 0x80063, RST_TAMVIR_FLAGS, nullptr};
    EXPECT_EQ(-204, c->begin(c, &rec));
    c->end(c);
    c = rst_jbig_t43_encoder_create(stream, 0, 0, 0);
    rec.description = {64, 0, 0x80048, RST_TAMVIR_FLAGS, nullptr};
    EXPECT_EQ(-2, c->begin(c, &rec)); // height open: no head either
    c->end(c);
    // Still empty after three refused begins: the description is checked in full before the head
    // is started.
    EXPECT_EQ(0, storage.size());
    stream->free(stream);
}

// A T.43 stream with its head replaced: the BIE of `from` behind `head`.
Bytes rehead(const Bytes& from, const Bytes& head) {
    // Another segment may also have length 8, so the byte after the signature must be 0xFF before
    // the match is taken as the end segment. `from` has to contain one, as the loop has no other
    // way to stop.
    size_t bie = find(from, cat({{0xFF, 0xE1, 0x00, 0x08}}));
    while (from[bie + 9] != 0xFF)
        bie = find(from, {0xFF, 0xE1, 0x00, 0x08}, bie + 1);
    return cat({head, Bytes(from.begin() + long(bie) + 10, from.end())});
}

// `mode_bytes` must be four bytes long, or the fixed length 0x12 is wrong: 2 of length, 5 of
// signature, 7 up to the mode and 4 for the component bits make 18.
Bytes header_segment(uint8_t mode, Bytes mode_bytes) {
    return cat(
        {{0xFF, 0xE1, 0x00, 0x12}, text("G3FAX"), {0, 0x07, 0xCD, 0, 200, 0, mode}, mode_bytes});
}

Bytes end_segment() {
    return cat({{0xFF, 0xE1, 0x00, 0x08}, text("G3FAX"), {0xFF}});
}

TEST(JbigT43Reader, HeadVariants) {
    StatusRecorder status;
    Raster gray = noise(100, 30, 8, 1, rst_color_type_gray());
    Bytes s = write_t43(gray);
    // A segment of an unknown type between header and end is skipped.
    Bytes type9 = cat({{0xFF, 0xE1, 0x00, 0x0A}, text("G3FAX"), {9, 0xAA, 0xBB}});
    Bytes skipped =
        rehead(s, cat({{0xFF, 0xA8}, header_segment(32, {8, 0, 0, 0}), type9, end_segment()}));
    EXPECT_EQ(gray.bytes, read_jbig<RstReadJBIGT43>(skipped).joined());

    // Sixteen-bit palette values keep their top eight bits: 0x0ABC is 0xAB.
    Raster pal = palette_page();
    // The length 22 is the 16 fixed bytes plus one entry of three two-byte values. The final 1 in
    // the fields is the entry count.
    Bytes wide = cat({{0xFF, 0xE3, 0, 0, 0, 22},
                      text("G3FAX"),
                      {3, 0, 4, 0, 0, 0, 1},
                      {0x0A, 0xBC, 0x01, 0x20, 0xFF, 0xF0}});
    Bytes with_wide = rehead(
        write_t43(pal), cat({{0xFF, 0xA8}, header_segment(16, {8, 0, 0, 0}), wide, end_segment()}));
    ReadBack rb = read_jbig<RstReadJBIGT43>(with_wide);
    ASSERT_TRUE(rb.node);
    ASSERT_TRUE(rb.header.has_colormap());
    EXPECT_EQ(0xAB, rb.header.colormap->values()[0]);
    EXPECT_EQ(0x12, rb.header.colormap->values()[1]);
    EXPECT_EQ(0xFF, rb.header.colormap->values()[2]);
    // The palette has a single entry, so the values from entry 1 on read as zero.
    EXPECT_EQ(0, rb.header.colormap->values()[3]);

    // Not T.43 at all: -12, and the header read says nothing.
    status.clear();
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    ByteArrayInputStorage in(jpeg.data(), int(jpeg.size()));
    EXPECT_EQ(nullptr, RstReadJBIGT43::private_header(&in));
    EXPECT_TRUE(status.reports().empty());
    EXPECT_EQ(nullptr, RstReadJBIGT43::create(&in, nullptr));
    EXPECT_TRUE(status.saw(-12, "RstReadJBIGT43::create()"));
}

TEST(JbigT43Reader, ReadAfterTheLastLineEnds) {
    Raster r = noise(40, 5, 1, 3, rst_color_type_rgb());
    Bytes s = write_t43(r);
    ByteArrayInputStorage in(s.data(), int(s.size()));
    RstReadJBIGT43* node = RstReadJBIGT43::create(&in, nullptr);
    ASSERT_NE(nullptr, node);
    // 40 pixels of three 1-bit samples are 120 bits, or 15 bytes a line.
    Bytes line(15);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(15, node->read(line.data()));
    EXPECT_EQ(0, node->read(line.data()));
    node->reset();
    EXPECT_EQ(15, node->read(line.data()));
    EXPECT_EQ(Bytes(r.line(0), r.line(0) + 15), line);
    node->end();
}

TEST(JbigT43Reader, HeadsAndBihsThatDoNotFit) {
    StatusRecorder status;
    Raster gray = noise(100, 30, 8, 1, rst_color_type_gray());
    Bytes s = write_t43(gray);
    auto bih_at = [](const Bytes& b) {
        size_t at = find(b, end_segment());
        return at + 10;
    };
    struct Case {
        const char* what;
        Bytes data;
        int status;
    };
    std::vector<Case> cases;
    // P is not the sum of the component bits.
    Bytes p7 = s;
    // Byte 2 of the BIH is the plane count; the head promises one 8-bit component, so 7
    // contradicts it while the rest of the stream stays valid.
    p7[bih_at(p7) + 2] = 7;
    cases.push_back({"P 7 in mode 32", p7, -3});
    // Components of other than 8 bits in the multi-bit modes.
    cases.push_back(
        {"mode 32 of 16 bits",
         rehead(s, cat({{0xFF, 0xA8}, header_segment(32, {16, 0, 0, 0}), end_segment()})), -3});
    cases.push_back(
        {"mode 16 of 7 bits",
         rehead(s, cat({{0xFF, 0xA8}, header_segment(16, {7, 0, 0, 0}), end_segment()})), -3});
    cases.push_back(
        {"mode 48 of 8, 8, 7",
         rehead(s, cat({{0xFF, 0xA8}, header_segment(48, {8, 8, 7, 0}), end_segment()})), -3});
    // A mode that the reader does not know gets a code of its own, -204, apart from the -3 used
    // for a known mode with the wrong component bits.
    cases.push_back({"mode 5",
                     rehead(s, cat({{0xFF, 0xA8}, header_segment(5, {8, 0, 0, 0}), end_segment()})),
                     -204});
    // A page whose planes would need terabytes: refused before allocation.
    Bytes huge_bih = {0, 0, 24, 0};
    // The three values are width, height and stripe lines. At 4096 bytes a line, one plane of
    // 4294967295 lines is already about 17 terabytes, and there are 24 planes.
    for (uint32_t v : {32767u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
        Bytes b = be32(v);
        huge_bih.insert(huge_bih.end(), b.begin(), b.end());
    }
    huge_bih.insert(huge_bih.end(), {0, 0, 0x02, 0});
    cases.push_back({"huge page without SMID",
                     cat({{0xFF, 0xA8}, header_segment(48, {8, 8, 8, 0}), end_segment(), huge_bih}),
                     -1});
    // With SMID a stripe of each plane would be enough, but the stripe is as tall as the page
    // here, so the demand is just as large.
    huge_bih[18] = 0x03;
    cases.push_back({"huge stripes with SMID",
                     cat({{0xFF, 0xA8}, header_segment(48, {8, 8, 8, 0}), end_segment(), huge_bih}),
                     -1});
    // 35 is the most planes the engine takes, but mode 48 with three 8-bit components needs 24.
    // The expected -3 instead of -1 shows that the mismatch is found before the size is judged.
    huge_bih[2] = 35;
    cases.push_back({"35 planes in mode 48",
                     cat({{0xFF, 0xA8}, header_segment(48, {8, 8, 8, 0}), end_segment(), huge_bih}),
                     -3});
    Bytes bad_sig = s;
    bad_sig[6] = 'X';
    cases.push_back({"bad signature", bad_sig, -3});
    Bytes big_palette = rehead(s, cat({{0xFF, 0xA8},
                                       header_segment(16, {8, 0, 0, 0}),
                                       {0xFF, 0xE3, 0, 0, 0, 16},
                                       text("G3FAX"),
                                       {3, 0, 0, 0, 0, 1, 1},
                                       end_segment()}));
    cases.push_back({"257 palette entries", big_palette, -50});
    // The header segment ends at byte 22, so 15 bytes stop inside it and the read failure gives
    // -11.
    cases.push_back({"cut in the head", Bytes(s.begin(), s.begin() + 15), -11});
    for (const Case& c : cases) {
        status.clear();
        ReadBack rb = read_jbig<RstReadJBIGT43>(c.data);
        EXPECT_FALSE(rb.node) << c.what;
        ByteArrayInputStorage in(c.data.data(), int(c.data.size()));
        // `read_jbig` tells only whether a node was made, so the header is parsed again on a fresh
        // input to get its status code.
        RstReadJBIGT43Header h(&in);
        EXPECT_EQ(c.status, h.status) << c.what;
    }
    // Cuts the stream at every 29th byte, starting from an empty one. A cut stream may give no
    // node or some of its lines, but not the full 30.
    for (size_t n = 0; n < s.size(); n += 29) {
        ReadBack rb = read_jbig<RstReadJBIGT43>(Bytes(s.begin(), s.begin() + long(n)));
        EXPECT_LT(rb.lines.size(), 30u) << n;
    }
}

} // namespace
