// The TIFF writer's coded bilevel pages, read back through our decoders.
#include "imaging/bilevel/tests/ccitt_support.h"

#include "imaging/core/read_raw.h"

namespace {

using namespace ccitt_test;
using codec_test::QuietReports;

class CCITTTiff : public QuietReports {};

TEST_F(CCITTTiff, EveryCompressionGivesTheSourceBitsBackWithItsOptions) {
    Page page = text_page(99, 70, 11);
    struct Case {
        // t4 is the value expected back from the T4Options tag: bit 0 marks two-dimensional coding
        // and bit 2 EOLs padded to end on a byte boundary, so 5 sets both.
        uint32_t compression, t4;
        Kind kind;
        // Has to match the layout the writer chose: compression 2 has byte-aligned rows and no
        // EOLs, so its option sets byte_align alone. MMR is decoded without an option, and get()
        // then passes null.
        std::unique_ptr<RstCCITTBWOption> read_option;
    } cases[] = {
        {2, 0, Kind::MH, std::make_unique<RstMHOption>(0, 0, 0, 0, 1)},
        {3, 0, Kind::MH, std::make_unique<RstMHOption>(1, 0, 1, 0, 0)},
        {3, 4, Kind::MH, std::make_unique<RstMHOption>(1, 0, 1, 0, 1)},
        {3, 5, Kind::MR, std::make_unique<RstMROption>(1, 0, 0, 1, 0)},
        {4, 0, Kind::MMR, nullptr},
    };
    for (const Case& c : cases) {
        TiffStrip t;
        ASSERT_TRUE(parse_tiff(write_tiff(page, c.compression, c.t4, 98), t));
        EXPECT_EQ(t.compression, c.compression);
        EXPECT_EQ(t.t4, c.t4);
        EXPECT_EQ(join(decode(c.kind, 99, 70, t.data, c.read_option.get()).rows), page.bits)
            << "compression " << c.compression << " t4 " << c.t4;
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(CCITTTiff, AGrayPageIsReversedBeforeCCITTCoding) {
    // 1-bit gray: 0 is black. An all-zero page is all black once reversed.
    Bytes zeros(size_t(2 * 10), 0);
    // Sixteen one-bit pixels take 2 bytes a row, so ten rows use up the 20 zero bytes.
    RstHeader h(16, 10, 1, 1, rst_color_type_gray());
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstWriteTIFFOption option(200, 200, 0, 0);
    option.compression = 4;
    RstWrite* w = RstWriteTIFF::create(
        RstReadRawFromByteArray::create(zeros.data(), h, 2, false, false), m, &option);
    ASSERT_TRUE(w);
    EXPECT_EQ(rst_drive_writer(*w), 1);
    // The storage is parsed only after the writer has ended and the manager is released.
    w->end();
    RstWriteMultiPageManager::release(m);
    TiffStrip t;
    ASSERT_TRUE(parse_tiff(storage_bytes(storage), t));
    // Photometric 0 means white is zero, so black pixels must decode as 1 bits.
    EXPECT_EQ(t.photometric, 0u);
    EXPECT_EQ(join(decode(Kind::MMR, 16, 10, t.data).rows), Bytes(20, 0xFF));
}

} // namespace
