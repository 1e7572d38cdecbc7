// The Vmz writer's IMS input: what it copies, what it takes out, what it
// refuses, however the stream is split.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/ims_test_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_ims_parse.h"
#include "imaging/formats/vmz_page.h"
#include "imaging/formats/vmz_thumb.h"

namespace {

using ims_test::record;
using ims_test::Stream;

// Feeds hand-built IMS streams to VmzImsParse and compares its two stores with the expected bytes.
// Page objects must arrive in the data store as they came, while thumbnails are taken out and the
// last usable one is kept in the image store. The tests call start(), then put() for each piece,
// then finish(), which fills the page and thumbnail or reports a stream that never reached its
// end. contents() reads a whole store back from offset 0 and skips the read when the store is
// empty.
std::vector<uint8_t> contents(VmzDisk& store) {
    std::vector<uint8_t> v(size_t(store.size()));
    if (!v.empty()) {
        EXPECT_EQ(store.read(v.data(), int(v.size()), 0), int(v.size()));
    }
    return v;
}

// parse holds on to both stores, so they are declared first: members are built in that order and
// destroyed in reverse. The stores must be open before the first put(), or it fails with
// IMS_STORE.
struct Rig {
    VmzDisk data;
    VmzDisk image;
    VmzImsParse parse{data, image};

    Rig() {
        EXPECT_EQ(data.open(), 0);
        EXPECT_EQ(image.open(), 0);
        parse.start();
    }
    // The stream in pieces of `piece` bytes: the first failure, or IMS_OK.
    int feed(const std::vector<uint8_t>& bytes, size_t piece = SIZE_MAX) {
        // Empty input makes no put() call and returns IMS_OK. With the default piece the whole
        // stream goes in as one call.
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min(piece, bytes.size() - at);
            const int r = parse.put(bytes.data() + at, n);
            if (r != VmzImsParse::IMS_OK) {
                return r;
            }
            at += n;
        }
        return VmzImsParse::IMS_OK;
    }
};

// The thumbnail of a 2480 × 3508 page at 300 dpi: 103 × 146 pixels.
constexpr int kThumbW = 103;
// 2480 × 12.5 / 300 = 103.3 and 3508 × 12.5 / 300 = 146.2.
constexpr int kThumbH = 146;

// A gray pixel is one byte, so the exact thumbnail has 103 × 146 = 15038 data bytes.
RstIMSObject gray_thumb(int w = kThumbW, int h = kThumbH) {
    return record(RST_IMS_THUMBNAIL, w, h, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, w * h);
}

TEST(VmzImsParse, CopiesPageObjectsAndTakesTheThumbnailOut) {
    const std::vector<uint8_t> jpeg = ims_test::counting(5, 1);
    const std::vector<uint8_t> mask = ims_test::counting(7, 50);
    const std::vector<uint8_t> pixels = ims_test::counting(size_t(kThumbW * kThumbH), 9);
    const RstIMSObject a = record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_GRAY_8, 5);
    const RstIMSObject b = record(RST_IMS_MASKED_COLOR, 2480, 3508, RST_IMS_MMR, RST_IMS_RGB, 7);
    Stream in;
    // The number given to end() is one more than the count of objects before it. Taking the
    // thumbnail out therefore changes 4 to 3, and the parser has to write the end record anew
    // rather than copy it.
    in.object(a, jpeg).object(gray_thumb(), pixels).object(b, mask).end(4);
    Stream out;
    out.object(a, jpeg).object(b, mask).end(3);
    std::vector<uint8_t> kept = pixels;
    // Object data is stored padded to a multiple of four with zeros: 15038 becomes 15040.
    kept.resize((kept.size() + 3) / 4 * 4);

    std::vector<uint8_t> trailing = in.bytes;
    trailing.insert(trailing.end(), {0xAA, 0xBB, 0xCC});
    // Pieces of 1 and 7 bytes split records and words at many places, so the parser must carry its
    // state from one put() to the next.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), SIZE_MAX}) {
        Rig rig;
        ASSERT_EQ(rig.feed(trailing, piece), VmzImsParse::IMS_OK) << piece;
        EXPECT_TRUE(rig.parse.complete());
        EXPECT_EQ(rig.parse.taken(), int64_t(in.bytes.size())) << "input after the end is left";
        EXPECT_EQ(contents(rig.data), out.bytes) << piece;
        EXPECT_EQ(contents(rig.image), kept) << piece;
        EXPECT_TRUE(rig.parse.has_thumbnail());
        EXPECT_EQ(rig.parse.thumbnail().W, kThumbW);
        EXPECT_TRUE(rig.parse.colour()); // the RGB masked colour
        // Only the objects left in the data store are counted here; the thumbnail is counted on
        // its own.
        EXPECT_EQ(rig.parse.objects(), 2);
        EXPECT_EQ(rig.parse.thumbnails_removed(), 1);
        EXPECT_EQ(rig.parse.header().X_dim, 2480);
    }
}

TEST(VmzImsParse, ColourComesFromYCbCrJpegOrRgbMasks) {
    struct Case {
        int32_t type, coding, space;
        bool colour;
    };
    const Case cases[] = {
        {RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_GRAY_8, false},
        {RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_YCBCR, true},
        {RST_IMS_MASKED_COLOR, RST_IMS_MH, RST_IMS_GRAY_8, false},
        {RST_IMS_MASKED_COLOR, RST_IMS_MMR, RST_IMS_RGB, true},
    };
    for (const Case& c : cases) {
        Rig rig;
        Stream s;
        // An object with NumBytes 0 is valid and is followed directly by the next record.
        s.object(record(c.type, 8, 8, c.coding, c.space, 0), {}).end(2);
        ASSERT_EQ(rig.feed(s.bytes), VmzImsParse::IMS_OK) << c.space;
        EXPECT_EQ(rig.parse.colour(), c.colour) << c.space;
        // With no thumbnail to take out, the copy equals the input, end record included.
        EXPECT_EQ(contents(rig.data), s.bytes);
    }
}

TEST(VmzImsParse, AStreamOfThumbnailsAloneFails) {
    for (int thumbs : {1, 2}) {
        Stream s;
        for (int i = 0; i < thumbs; ++i) {
            s.object(gray_thumb(), ims_test::counting(size_t(kThumbW * kThumbH)));
        }
        // The end record is correct for what the stream holds; the failure comes from no page
        // object being left once the thumbnails are out.
        s.end(thumbs + 1);
        Rig rig;
        EXPECT_EQ(rig.feed(s.bytes, 1000), VmzImsParse::IMS_MALFORMED) << thumbs;
        EXPECT_TRUE(rig.parse.failed());
        // A failed filter stays failed.
        const uint8_t more[4] = {};
        EXPECT_EQ(rig.parse.put(more, 4), VmzImsParse::IMS_MALFORMED);
        VmzPage page;
        LzhEncoder encoder;
        ASSERT_EQ(encoder.init(), 0);
        VmzThumb thumb(&encoder);
        VmzInfo declared;
        declared.width = 2480, declared.height = 3508;
        // finish() repeats the earlier failure and does not build a page from what was stored.
        EXPECT_EQ(rig.parse.finish(page, thumb, declared), VmzImsParse::IMS_MALFORMED);
    }
}

// Which thumbnails are kept: near the 12.5 dpi size, uncompressed, 8-bit
// gray, RGB or YCbCr, and with rows and data that hold every pixel.
TEST(VmzImsParse, ThumbnailsKeptOrDropped) {
    // Each change starts from the exact 103 × 146 gray thumbnail. A side may be two pixels off but
    // not three: 100 wide is dropped even though its rows and data hold every pixel.
    struct Case {
        const char* what;
        std::function<void(RstIMSObject&)> change;
        bool kept;
    };
    const Case cases[] = {
        {"exact", [](RstIMSObject&) {}, true},
        {"2 wider", [](RstIMSObject& r) { r.W += 2, r.Row_bytes = r.W, r.NumBytes = r.W * r.H; },
         true},
        {"2 lower", [](RstIMSObject& r) { r.H -= 2; }, true},
        {"3 wider", [](RstIMSObject& r) { r.W += 3; }, false},
        {"3 narrower", [](RstIMSObject& r) { r.W -= 3; }, false},
        {"3 higher", [](RstIMSObject& r) { r.H += 3; }, false},
        {"MMR coded", [](RstIMSObject& r) { r.Compression = RST_IMS_MMR; }, false},
        {"uncompressed 2", [](RstIMSObject& r) { r.Compression = RST_IMS_UNCOMPRESSED_2; }, false},
        {"L* samples", [](RstIMSObject& r) { r.Color_space = RST_IMS_LSTAR; }, false},
        {"RGB", [](RstIMSObject& r) { r.Color_space = RST_IMS_RGB, r.Row_bytes *= 3; }, false},
        {"RGB with room",
         [](RstIMSObject& r) {
             // Three samples a pixel need rows of 309 bytes and 309 × 146 = 45114 bytes of data.
             // The RGB case above widens the rows but keeps 15038 bytes, so it is dropped.
             r.Color_space = RST_IMS_RGB, r.Row_bytes *= 3, r.NumBytes = r.Row_bytes * r.H;
         },
         true},
        {"YCbCr with room",
         [](RstIMSObject& r) {
             // YCbCr has the same three bytes a pixel, and so the same need for room.
             r.Color_space = RST_IMS_YCBCR, r.Row_bytes *= 3, r.NumBytes = r.Row_bytes * r.H;
         },
         true},
        // Rows or data too short for W × H would be read past the data.
        {"RGB rows of gray size",
         [](RstIMSObject& r) { r.Color_space = RST_IMS_RGB, r.NumBytes *= 3; }, false},
        {"row a byte short", [](RstIMSObject& r) { r.Row_bytes -= 1; }, false},
        {"row 0", [](RstIMSObject& r) { r.Row_bytes = 0, r.NumBytes = 0; }, false},
        {"data a byte short", [](RstIMSObject& r) { r.NumBytes -= 1; }, false},
        {"padded rows", [](RstIMSObject& r) { r.Row_bytes += 1, r.NumBytes = r.Row_bytes * r.H; },
         true},
        {"padded rows, data of unpadded", [](RstIMSObject& r) { r.Row_bytes += 1; }, false},
    };
    const RstIMSObject a = record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_YCBCR, 6);
    // One expected result serves all cases, because a thumbnail leaves the page data whether it is
    // kept or dropped.
    Stream out;
    out.object(a, ims_test::counting(6)).end(2);
    for (const Case& c : cases) {
        RstIMSObject t = gray_thumb();
        c.change(t);
        Stream in;
        in.object(a, ims_test::counting(6))
            .object(t, ims_test::counting(size_t(t.NumBytes), 3))
            .end(3);
        Rig rig;
        // An unusable thumbnail is not an error: the stream goes on to its end and the page merely
        // has none.
        ASSERT_EQ(rig.feed(in.bytes, 333), VmzImsParse::IMS_OK) << c.what;
        EXPECT_TRUE(rig.parse.complete()) << c.what;
        EXPECT_EQ(rig.parse.has_thumbnail(), c.kept) << c.what;
        // A dropped thumbnail leaves the image store empty.
        EXPECT_EQ(rig.image.size(), c.kept ? rst_ims_padded_size(t.NumBytes) : 0) << c.what;
        EXPECT_EQ(contents(rig.data), out.bytes) << c.what;
    }
}

TEST(VmzImsParse, TheLastKeptThumbnailWins) {
    const RstIMSObject a = record(RST_IMS_IMAGE, 2480, 3508, RST_IMS_JPEG, RST_IMS_GRAY_8, 4);
    // Its rows and data fit its own width, so only the width of 106, three over, rules it out.
    RstIMSObject off = gray_thumb(kThumbW + 3);
    Stream in;
    in.object(gray_thumb(), ims_test::counting(size_t(kThumbW * kThumbH), 1))
        .object(a, ims_test::counting(4))
        .object(gray_thumb(kThumbW + 1), ims_test::counting(size_t((kThumbW + 1) * kThumbH), 2))
        .object(off, ims_test::counting(size_t(off.NumBytes), 3))
        .end(5);
    Rig rig;
    ASSERT_EQ(rig.feed(in.bytes), VmzImsParse::IMS_OK);
    // The second thumbnail, 104 wide, replaces the first, and the unusable one after it does not
    // clear it.
    EXPECT_EQ(rig.parse.thumbnail().W, kThumbW + 1);
    std::vector<uint8_t> kept = ims_test::counting(size_t((kThumbW + 1) * kThumbH), 2);
    kept.resize((kept.size() + 3) / 4 * 4);
    // The store holds the later thumbnail alone: its 104 × 146 = 15184 bytes stand in place of the
    // first 15038, not behind them.
    EXPECT_EQ(contents(rig.image), kept);
    Stream out;
    out.object(a, ims_test::counting(4)).end(2);
    EXPECT_EQ(contents(rig.data), out.bytes);
}

TEST(VmzImsParse, ThumbnailOfAPageWithoutResolutionIsDropped) {
    // The third argument is the resolution. With 0 there is no 12.5 dpi size to compare with, so
    // even a 1 × 1 thumbnail is dropped.
    Stream in(2480, 3508, 0);
    in.object(record(RST_IMS_IMAGE, 8, 8, RST_IMS_JPEG, RST_IMS_GRAY_8, 0), {})
        .object(gray_thumb(1, 1), {7})
        .end(3);
    Rig rig;
    ASSERT_EQ(rig.feed(in.bytes), VmzImsParse::IMS_OK);
    EXPECT_FALSE(rig.parse.has_thumbnail());
}

TEST(VmzImsParse, MalformedStreams) {
    const std::vector<uint8_t> none;
    // Makes a stream of one 8 × 8 object without data. The size is 0 unless given, so the type,
    // coding or colour space is what gets refused.
    auto one = [&](int32_t type, int32_t coding, int32_t space, int32_t size = 0) {
        Stream s;
        s.object(record(type, 8, 8, coding, space, size), none).end(2);
        return s.bytes;
    };
    // A negative NumBytes is an error even in a thumbnail, where other unusable values only cause
    // it to be dropped.
    RstIMSObject negative_thumb = gray_thumb();
    negative_thumb.NumBytes = -1;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"IMT magic", Stream(8, 8, 200, RST_IMT_MAGIC).end(1).bytes},
        {"other magic", Stream(8, 8, 200, 0x20202020).end(1).bytes},
        {"version 0x10001", Stream(8, 8, 200, RST_IMS_MAGIC, 0x10001).end(1).bytes},
        {"mask type", one(RST_IMS_MASK, RST_IMS_MMR, RST_IMS_GRAY_1)},
        {"colour rectangle", one(RST_IMS_COLOR_RECT, RST_IMS_JPEG, RST_IMS_RGB)},
        {"bilevel type", one(RST_IMS_BILEVEL_IMAGE, RST_IMS_MMR, RST_IMS_GRAY_1)},
        {"type 0", one(0, RST_IMS_JPEG, RST_IMS_GRAY_8)},
        {"type 5", one(5, RST_IMS_JPEG, RST_IMS_GRAY_8)},
        {"image in MMR", one(RST_IMS_IMAGE, RST_IMS_MMR, RST_IMS_GRAY_8)},
        {"raw image", one(RST_IMS_IMAGE, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8)},
        {"RGB JPEG", one(RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_RGB)},
        {"gray 16 JPEG", one(RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_GRAY)},
        {"masked colour in JPEG", one(RST_IMS_MASKED_COLOR, RST_IMS_JPEG, RST_IMS_RGB)},
        {"raw masked colour", one(RST_IMS_MASKED_COLOR, RST_IMS_UNCOMPRESSED, RST_IMS_RGB)},
        {"YCbCr masked colour", one(RST_IMS_MASKED_COLOR, RST_IMS_MMR, RST_IMS_YCBCR)},
        {"negative NumBytes", one(RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_GRAY_8, -4)},
        {"thumbnail of negative NumBytes", Stream().object(negative_thumb, none).bytes},
        {"only a thumbnail", Stream().object(gray_thumb(1, 1), {1}).end(2).bytes},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t>& bytes = c.bytes;
        // Byte by byte or in one call, the result must be the same. Each run needs a new Rig,
        // since a failed parser stays failed.
        for (size_t piece : {size_t(1), SIZE_MAX}) {
            Rig rig;
            EXPECT_EQ(rig.feed(bytes, piece), VmzImsParse::IMS_MALFORMED) << c.what;
            EXPECT_TRUE(rig.parse.failed()) << c.what;
        }
    }
    // Older versions are taken.
    Rig rig;
    // 0xFFFF is below the refused 0x10001, and the rest of the stream is then read as usual.
    Stream old(8, 8, 200, RST_IMS_MAGIC, 0xFFFF);
    old.object(record(RST_IMS_IMAGE, 8, 8, RST_IMS_JPEG, RST_IMS_GRAY_8, 0), none).end(2);
    EXPECT_EQ(rig.feed(old.bytes), VmzImsParse::IMS_OK);
    EXPECT_TRUE(rig.parse.complete());
}

// A stream that stops before its page end is refused at the page's end,
// wherever it stops; a NumBytes near the word's limit is rounded without
// turning negative.
TEST(VmzImsParse, StreamEndingBeforeItsPageEndIsRefused) {
    Stream s(80, 80, 200);
    s.object(record(RST_IMS_IMAGE, 80, 80, RST_IMS_JPEG, RST_IMS_GRAY_8, 9), ims_test::counting(9))
        .end(2);
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    VmzThumb thumb(&encoder);
    VmzInfo declared;
    declared.width = declared.height = 80;
    // The stream has 28 + 68 + 12 + 8 = 116 bytes: header, object record, 9 data bytes padded to
    // 12, and end record. The cuts fall before and inside the header, right after it, in the
    // object record at 40, in the data at 100, and in the end record at 111 and 115.
    for (size_t cut : {size_t(0), size_t(3), size_t(28), size_t(40), size_t(100),
                       s.bytes.size() - 5, s.bytes.size() - 1}) {
        Rig rig;
        // put() cannot know that no more input will come, so a short stream is still IMS_OK here
        // and only finish() can refuse it.
        ASSERT_EQ(rig.feed(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + long(cut))),
                  VmzImsParse::IMS_OK);
        VmzPage page;
        EXPECT_FALSE(rig.parse.complete()) << cut;
        EXPECT_EQ(rig.parse.finish(page, thumb, declared), VmzImsParse::IMS_MALFORMED) << cut;
    }
    // INT32_MAX and INT32_MAX - 2 both round up to 2147483648, one more than an int32_t holds. The
    // 5 × 5 thumbnail has the size an 80 × 80 page at 200 dpi calls for and the 9 × 9 one does
    // not, so a copied object, a fitting thumbnail and a skipped one all meet the limit.
    for (const RstIMSObject& r :
         {record(RST_IMS_IMAGE, 80, 80, RST_IMS_JPEG, RST_IMS_GRAY_8, INT32_MAX),
          record(RST_IMS_THUMBNAIL, 5, 5, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, INT32_MAX),
          record(RST_IMS_THUMBNAIL, 9, 9, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_8, INT32_MAX - 2)}) {
        Stream big(80, 80, 200);
        big.object(r, ims_test::counting(4096));
        Rig rig;
        // Only 4096 of the announced bytes arrive, so the parser is still waiting for data and has
        // nothing to refuse yet.
        EXPECT_EQ(rig.feed(big.bytes), VmzImsParse::IMS_OK);
        VmzPage page;
        EXPECT_EQ(rig.parse.finish(page, thumb, declared), VmzImsParse::IMS_MALFORMED);
    }
}

TEST(VmzImsParse, FinishMakesTheImageInfoAndThumbnail) {
    // An 80 × 80 page at 200 dpi has a 5 × 5 thumbnail; its YCbCr samples
    // become RGB.
    const uint8_t ycc[5][3] = {
        {76, 85, 255}, {128, 128, 128}, {255, 128, 128}, {0, 255, 0}, {0, 128, 128}};
    // Results are rounded and held to 0..255. For {76, 85, 255} red is 76 + 1.402 × 127 = 254; for
    // {0, 255, 0} red would be -179 and becomes 0, green is 47.7 and becomes 48, and blue is 225.
    const uint8_t rgb[5][3] = {
        {254, 0, 0}, {128, 128, 128}, {255, 255, 255}, {0, 48, 225}, {0, 0, 0}};
    RstIMSObject t = record(RST_IMS_THUMBNAIL, 5, 5, RST_IMS_UNCOMPRESSED, RST_IMS_YCBCR, 0);
    t.Row_bytes = 16; // padded rows are read at their stride
    t.NumBytes = 16 * 5;
    // Five pixels fill 15 of the 16 bytes in a row. The last keeps 0xEE, so a reader that ignored
    // the stride would pull it into the next row's colours.
    std::vector<uint8_t> pixels(size_t(t.NumBytes), 0xEE);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int k = 0; k < 3; ++k) {
                // The colour depends on x + y, so each row starts with a different one and rows in
                // the wrong order would show.
                pixels[size_t(y * 16 + x * 3 + k)] = ycc[(x + y) % 5][k];
            }
        }
    }
    Stream s(80, 80, 200);
    s.object(record(RST_IMS_IMAGE, 80, 80, RST_IMS_JPEG, RST_IMS_GRAY_8, 3), {1, 2, 3})
        .object(t, pixels)
        .end(3);
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    VmzThumb thumb(&encoder);
    VmzInfo declared;
    // The stream says 80 × 80, so a declared height of 81 must give IMS_SIZE.
    declared.width = 80, declared.height = 81;
    declared.x_resolution = 200, declared.y_resolution = 150;

    Rig rig;
    ASSERT_EQ(rig.feed(s.bytes), VmzImsParse::IMS_OK);
    VmzPage page;
    EXPECT_EQ(rig.parse.finish(page, thumb, declared), VmzImsParse::IMS_SIZE);
    declared.height = 80;
    // A size mismatch does not put the parser in its failed state: finish() can be called again
    // with the right size.
    ASSERT_EQ(rig.parse.finish(page, thumb, declared), VmzImsParse::IMS_OK);
    EXPECT_EQ(page.image.size, rig.data.size());
    // Header, object record, 3 data bytes padded to 4, and end record: 108 bytes, with nothing of
    // the thumbnail.
    EXPECT_EQ(page.image.size, int64_t(28 + 68 + 4 + 8));
    EXPECT_EQ(page.image.width, 80);
    EXPECT_EQ(page.image.samples, 1);
    EXPECT_EQ(page.image.bits, 8);
    EXPECT_EQ(page.image.colour, 0); // a YCbCr thumbnail does not make the page colour
    EXPECT_EQ(page.image.compression, VMZ_IMS);
    // The resolution comes from the declared values, not from the stream, which says 200.
    EXPECT_EQ(page.image.y_resolution, 150.0f);
    EXPECT_EQ(page.thumb.width, 5);
    EXPECT_EQ(page.thumb.height, 5);
    // A 54-byte bitmap header and five rows of 15 bytes padded to 16: 134 bytes.
    EXPECT_EQ(page.thumb_raw, 54 + 16 * 5);
    EXPECT_EQ(page.thumb_raw, thumb.raw_size());

    const std::vector<uint8_t> bmp = vmz_test::thumb_bitmap(thumb);
    ASSERT_EQ(bmp.size(), size_t(54 + 16 * 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Pixel (1, 0) is in the last stored row, at 54 + 4 × 16 + 3 = 121.
            const uint8_t* p = bmp.data() + 54 + (4 - y) * 16 + 3 * x; // bottom-up BGR
            const uint8_t* want = rgb[(x + y) % 5];
            EXPECT_EQ(p[2], want[0]) << x << "," << y;
            EXPECT_EQ(p[1], want[1]) << x << "," << y;
            EXPECT_EQ(p[0], want[2]) << x << "," << y;
        }
    }
}

TEST(VmzImsParse, AStoreThatTakesNothingIsAStoreFailure) {
    VmzDisk data, image;
    VmzImsParse parse(data, image); // neither store is open
    parse.start();
    const std::vector<uint8_t> s = Stream().end(1).bytes;
    // A failed write has a code of its own, so a caller can tell a store problem from a bad
    // stream. The parser stays failed after it too.
    EXPECT_EQ(parse.put(s.data(), s.size()), VmzImsParse::IMS_STORE);
    EXPECT_TRUE(parse.failed());
}

} // namespace
