// The IMS and IMT records: their bytes and their validity rules.
#include <gtest/gtest.h>

#include <climits>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/formats/ims_header.h"
#include "imaging/formats/tests/ims_test_support.h"

namespace {

// Fixes the header's layout: seven little-endian words, 28 bytes, in the order magic, version,
// X_dim, Y_dim, X_res, Y_res, SubSampling. Magic, version and SubSampling are not set here and
// come from a new header's defaults.
TEST(IMSHeader, PageOf2480By3508At300Dpi) {
    RstIMSHeader h;
    h.X_dim = 2480;
    h.Y_dim = 3508;
    h.X_res = h.Y_res = 300;
    uint8_t bytes[RstIMSHeader::kBytes];
    h.to_bytes(bytes);
    // 2480 is 0x9B0 and so reads B0 09 00 00; 3508 is 0xDB4, B4 0D; 300 is 0x12C, 2C 01. The
    // version bytes 00 00 01 00 are 0x10000.
    const std::vector<uint8_t> expected = {
        0x2E, 0x69, 0x6D, 0x73, 0x00, 0x00, 0x01, 0x00, 0xB0, 0x09, 0x00, 0x00, 0xB4, 0x0D,
        0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof bytes), expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), ".ims");
    // Parsing starts from the literal bytes and not from to_bytes' output, so an error made alike
    // in both directions would still show.
    const RstIMSHeader back = RstIMSHeader::from_bytes(expected.data());
    EXPECT_TRUE(back.valid());
    EXPECT_TRUE(back.is_ims());
    EXPECT_EQ(back.X_dim, 2480);
    EXPECT_EQ(back.Y_res, 300);
    EXPECT_EQ(back.SubSampling, 1);
}

TEST(IMSHeader, Validity) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table convert to it only as long as they
        // capture nothing.
        void (*change)(RstIMSHeader&);
        bool valid;
    };
    // Each row changes one field of a header that is otherwise valid, so a refusal can only come
    // from that field. The wrong magic is the IMS one plus 1, with '/' in place of '.'. Both
    // neighbours of version 0x10000 are refused, and SubSampling is probed on both sides of its
    // limits 1 and 4. valid() accepts the IMT magic too, so it does not tell the two kinds of
    // stream apart.
    const Case cases[] = {
        {"as written", [](RstIMSHeader&) {}, true},
        {"IMT magic", [](RstIMSHeader& h) { h.Magic_Number = RST_IMT_MAGIC; }, true},
        {"other magic", [](RstIMSHeader& h) { h.Magic_Number = 0x736D692F; }, false},
        {"version 0x10001", [](RstIMSHeader& h) { h.Version_Number = 0x10001; }, false},
        {"version 0xFFFF", [](RstIMSHeader& h) { h.Version_Number = 0xFFFF; }, false},
        {"X_dim 0", [](RstIMSHeader& h) { h.X_dim = 0; }, false},
        {"Y_dim 0", [](RstIMSHeader& h) { h.Y_dim = 0; }, false},
        {"X_res 0", [](RstIMSHeader& h) { h.X_res = 0; }, false},
        {"Y_res 0", [](RstIMSHeader& h) { h.Y_res = 0; }, false},
        // Signed words: a negative size or resolution is no more valid than 0.
        {"X_dim -2480", [](RstIMSHeader& h) { h.X_dim = -2480; }, false},
        {"Y_dim INT32_MIN", [](RstIMSHeader& h) { h.Y_dim = INT32_MIN; }, false},
        {"X_res -300", [](RstIMSHeader& h) { h.X_res = -300; }, false},
        {"Y_res -1", [](RstIMSHeader& h) { h.Y_res = -1; }, false},
        {"X_dim 1", [](RstIMSHeader& h) { h.X_dim = 1; }, true},
        {"SubSampling 0", [](RstIMSHeader& h) { h.SubSampling = 0; }, false},
        {"SubSampling 4", [](RstIMSHeader& h) { h.SubSampling = 4; }, true},
        {"SubSampling 5", [](RstIMSHeader& h) { h.SubSampling = 5; }, false},
    };
    for (const Case& c : cases) {
        RstIMSHeader h;
        h.X_dim = h.Y_dim = 100;
        h.X_res = h.Y_res = 200;
        c.change(h);
        EXPECT_EQ(h.valid(), c.valid) << c.what;
    }
}

// Checks chosen words at their byte offsets: X_offset at 4, Sep[0] at 52 and NumBytes at 64, the
// last word of the 68-byte record. The negative offset -3 is stored in two's complement as
// 0xFFFFFFFD.
TEST(IMSObject, RecordBytesRoundTrip) {
    RstIMSObject r =
        ims_test::record(RST_IMS_MASKED_COLOR, 1700, 2200, RST_IMS_MMR, RST_IMS_RGB, 5);
    r.X_offset = -3;
    r.Sep[0] = 200;
    uint8_t bytes[RstIMSObject::kBytes];
    r.to_bytes(bytes);
    EXPECT_EQ(rst_ims_word(bytes), 3u);
    EXPECT_EQ(rst_ims_word(bytes + 4), 0xFFFFFFFDu);
    EXPECT_EQ(rst_ims_word(bytes + 20), 1700u);
    EXPECT_EQ(rst_ims_word(bytes + 32), 17u);
    EXPECT_EQ(rst_ims_word(bytes + 52), 200u);
    EXPECT_EQ(rst_ims_word(bytes + 64), 5u);
    // Writing the parsed record again and comparing all 68 bytes also covers the fields that have
    // no check of their own above.
    const RstIMSObject back = RstIMSObject::from_bytes(bytes);
    uint8_t again[RstIMSObject::kBytes];
    back.to_bytes(again);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 68), std::vector<uint8_t>(again, again + 68));
}

// An IMT record starts with the complete IMS record, so NumBytes is still at 64 and the added
// fields begin with Data_offset at 68. Ctm_a at 72 and Ctm_d at 84 are stored as the bits of
// 32-bit floats, but Ctm_f at 92 is an integer word: 802 is stored as 802.
TEST(IMTObject, TransformFollowsTheRecord) {
    RstIMTObject r;
    // The cast assigns only the IMS part of the record, which lets record() serve here; the IMT
    // fields are set one by one after it.
    static_cast<RstIMSObject&>(r) =
        ims_test::record(RST_IMS_IMAGE, 8, 4, RST_IMS_JPEG, RST_IMS_RGB, 99);
    r.Data_offset = 4096;
    r.Ctm_a = 612.5f;
    r.Ctm_d = -792.0f;
    r.Ctm_e = 10;
    r.Ctm_f = 802;
    uint8_t bytes[RstIMTObject::kBytes];
    r.to_bytes(bytes);
    EXPECT_EQ(rst_ims_word(bytes + 64), 99u);
    EXPECT_EQ(rst_ims_word(bytes + 68), 4096u);
    EXPECT_EQ(rst_ims_word(bytes + 72), 0x44192000u); // 612.5f
    EXPECT_EQ(rst_ims_word(bytes + 84), 0xC4460000u); // -792.0f
    EXPECT_EQ(rst_ims_word(bytes + 92), 802u);
    const RstIMTObject back = RstIMTObject::from_bytes(bytes);
    EXPECT_EQ(back.Data_offset, 4096);
    EXPECT_EQ(back.Ctm_a, 612.5f);
    EXPECT_EQ(back.Ctm_d, -792.0f);
    EXPECT_EQ(back.Ctm_e, 10);
    // W belongs to the IMS part, so this shows that from_bytes fills that part as well as the
    // added fields.
    EXPECT_EQ(back.W, 8);
}

// valid() asks whether type, coding and colour space are each known; readable() asks whether they
// also fit together. An image coded as MMR in 8-bit gray is valid but not readable, while type 5
// is neither.
TEST(IMSObject, ValidityAndReadableCombinations) {
    struct Case {
        int32_t type, coding, space;
        bool valid, readable;
    };
    // The type decides which pairs fit. MMR with RGB is refused for a thumbnail, yet a masked
    // colour object takes MH with RGB and refuses JPEG. Masks and bilevel images are readable here
    // only with a 1-bit space and a fax coding.
    const Case cases[] = {
        {RST_IMS_IMAGE, RST_IMS_JPEG, RST_IMS_YCBCR, true, true},
        {RST_IMS_IMAGE, RST_IMS_UNCOMPRESSED_3, RST_IMS_LSTAR_19, true, true},
        {RST_IMS_IMAGE, RST_IMS_UNCOMPRESSED_2, RST_IMS_RGB, true, false}, // colour only as 1
        {RST_IMS_IMAGE, RST_IMS_MMR, RST_IMS_GRAY_8, true, false},
        {RST_IMS_IMAGE, RST_IMS_UNCOMPRESSED, RST_IMS_GRAY_1, true, false},
        {RST_IMS_MASK, RST_IMS_MMR, RST_IMS_GRAY_REVERSE_1, true, true},
        {RST_IMS_MASK, RST_IMS_MMR, RST_IMS_GRAY_8, true, false},
        {RST_IMS_BILEVEL_IMAGE, RST_IMS_MH, RST_IMS_GRAY_1, true, true},
        {RST_IMS_BILEVEL_IMAGE, RST_IMS_JPEG, RST_IMS_GRAY_1, true, false},
        {RST_IMS_MASKED_COLOR, RST_IMS_MH, RST_IMS_RGB, true, true},
        {RST_IMS_MASKED_COLOR, RST_IMS_JPEG, RST_IMS_RGB, true, false},
        {RST_IMS_COLOR_RECT, RST_IMS_JPEG, RST_IMS_ITULAB, true, true},
        {RST_IMS_THUMBNAIL, RST_IMS_UNCOMPRESSED, RST_IMS_YCBCR, true, true},
        {RST_IMS_THUMBNAIL, RST_IMS_MMR, RST_IMS_GRAY_1, true, true},
        {RST_IMS_THUMBNAIL, RST_IMS_MMR, RST_IMS_RGB, true, false},
        {5, RST_IMS_JPEG, RST_IMS_RGB, false, false},
        {0, RST_IMS_JPEG, RST_IMS_RGB, false, false},
        {RST_IMS_IMAGE, 4, RST_IMS_RGB, false, false},
        {RST_IMS_IMAGE, RST_IMS_JPEG, 34, false, false},
        {RST_IMS_IMAGE, RST_IMS_JPEG, 0, false, false},
    };
    for (const Case& c : cases) {
        const RstIMSObject r = ims_test::record(c.type, 10, 10, c.coding, c.space, 0);
        EXPECT_EQ(r.valid(), c.valid) << c.type << "/" << c.coding << "/" << c.space;
        EXPECT_EQ(r.readable(), c.readable) << c.type << "/" << c.coding << "/" << c.space;
    }
    // The raster size, the data length and every colour word. The words are
    // signed: a negative size or length is refused like 0.
    RstIMSObject r = ims_test::record(RST_IMS_IMAGE, 10, 10, RST_IMS_JPEG, RST_IMS_RGB, 0);
    // From here one field at a time is made wrong, and the one before it is put back first, as W =
    // 10 before H = 0. Without that, a refusal could still come from the earlier field.
    r.W = 0;
    EXPECT_FALSE(r.valid());
    r.W = -10;
    EXPECT_FALSE(r.valid());
    r.W = 10, r.H = 0;
    EXPECT_FALSE(r.valid());
    r.H = INT32_MIN;
    EXPECT_FALSE(r.valid());
    // An impossible size also makes the record unreadable, so readable() does not look at the
    // combination alone.
    EXPECT_FALSE(r.readable());
    r.H = 10, r.NumBytes = -1;
    EXPECT_FALSE(r.valid());
    // No data at all is still valid: only a negative length is refused.
    r.NumBytes = 0;
    EXPECT_TRUE(r.valid());
    // Colour words run from 0 to 255: 256 and -1 are refused, while the record that ends up with
    // 255 in Sep[2] and 0 in the white estimate is valid.
    r.H = 10, r.Sep[2] = 256;
    EXPECT_FALSE(r.valid());
    r.Sep[2] = -1;
    EXPECT_FALSE(r.valid());
    r.Sep[2] = 255, r.Est_object_white_Sep[1] = 256;
    EXPECT_FALSE(r.valid());
    r.Est_object_white_Sep[1] = 0;
    EXPECT_TRUE(r.valid());
}

// Checks how a record's codes translate into the raster terms of the imaging core. Colour types
// are compared as pointers, so each rst_color_type function has to return the same object on every
// call.
TEST(IMSObject, RasterOfTheRecord) {
    struct Case {
        int32_t coding, space;
        int samples, bits, form;
        const RstColorType* type;
    };
    // The coding gives the encoding form, and both uncompressed codes listed give RST_ENCODE_NONE.
    // The colour space gives the colour type, and different spaces may share one: GRAY_1 and GRAY
    // both map to the gray type, with 1 and 8 bits.
    const Case cases[] = {
        {RST_IMS_MMR, RST_IMS_GRAY_REVERSE_1, 1, 1, RST_ENCODE_MMR, rst_color_type_gray_reverse()},
        {RST_IMS_MH, RST_IMS_GRAY_1, 1, 1, RST_ENCODE_MH, rst_color_type_gray()},
        {RST_IMS_UNCOMPRESSED, RST_IMS_GRAY, 1, 8, RST_ENCODE_NONE, rst_color_type_gray()},
        {RST_IMS_UNCOMPRESSED_2, RST_IMS_LSTAR, 1, 8, RST_ENCODE_NONE, rst_color_type_lstar()},
        {RST_IMS_JPEG, RST_IMS_RGB_32, 3, 8, RST_ENCODE_JPEG, rst_color_type_rgb()},
        {RST_IMS_JPEG, RST_IMS_ITULAB, 3, 8, RST_ENCODE_JPEG, rst_color_type_itulab()},
        {RST_IMS_JPEG, RST_IMS_LAB_UNSIGNED, 3, 8, RST_ENCODE_JPEG, rst_color_type_icclab()},
        {RST_IMS_JPEG, RST_IMS_YCBCR_38, 3, 8, RST_ENCODE_JPEG, rst_color_type_ycbcr()},
    };
    for (const Case& c : cases) {
        const RstIMSObject r = ims_test::record(RST_IMS_IMAGE, 10, 10, c.coding, c.space, 0);
        EXPECT_EQ(r.samples(), c.samples) << c.space;
        EXPECT_EQ(r.bits(), c.bits) << c.space;
        EXPECT_EQ(r.encoding_form(), c.form) << c.coding;
        EXPECT_EQ(r.color_type(), c.type) << c.space;
    }
    // Row_bytes has no padding: 10 one-bit pixels take 2 bytes, 3 RGB 9.
    EXPECT_EQ(ims_test::record(RST_IMS_MASK, 10, 1, 1, RST_IMS_GRAY_1, 0).Row_bytes, 2);
    EXPECT_EQ(ims_test::record(RST_IMS_IMAGE, 3, 1, 1, RST_IMS_RGB, 0).Row_bytes, 9);
}

// Sizes are rounded up to a multiple of 4. INT32_MAX becomes 2147483648, which no longer fits 32
// bits, so the result has to be 64-bit. A size of -1 comes back as it is and is not rounded up to
// 0.
TEST(IMSObject, DataIsPaddedToWholeWords) {
    EXPECT_EQ(rst_ims_padded_size(5), 8);
    EXPECT_EQ(rst_ims_padded_size(0), 0);
    EXPECT_EQ(rst_ims_padded_size(8), 8);
    EXPECT_EQ(rst_ims_padded_size(INT32_MAX), int64_t(INT32_MAX) + 1);
    EXPECT_EQ(rst_ims_padded_size(-1), -1);
    // The stream's own: 5 data bytes, 3 zero bytes, NumBytes still 5.
    ims_test::Stream s(100, 100, 200);
    // The stream is 28 header bytes, a 68-byte record and 8 data bytes, 104 in all. NumBytes is
    // therefore at 28 + 64 = 92, and the last word holds the fifth data byte and three zeros.
    s.object(ims_test::record(RST_IMS_IMAGE, 1, 1, RST_IMS_JPEG, RST_IMS_GRAY_8, 5),
             {1, 2, 3, 4, 5});
    ASSERT_EQ(s.bytes.size(), size_t(28 + 68 + 8));
    EXPECT_EQ(rst_ims_word(s.bytes.data() + 28 + 64), 5u);
    EXPECT_EQ(std::vector<uint8_t>(s.bytes.end() - 4, s.bytes.end()),
              (std::vector<uint8_t>{5, 0, 0, 0}));
}

} // namespace
