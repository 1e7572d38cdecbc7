// MRC pages: what reaches the page writer (the caller's MRC option, a plain
// option marked as an MRC page), the refusals that leave the file as it
// was, and a storage that fails in the middle of a stripe.
#include "imaging/bilevel/ccitt_option.h"
#include "imaging/core/memory_storage.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/tests/mrc_split_fixture.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"
#include "tests/support/imaging/limited_storage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// At 100 rows a strip the page has four stripes, and both sides halve evenly, so a background at
// half resolution is 300 pixels wide. The test that wants an uneven stripe changes the rows per
// strip, not the page.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// Built once and handed out by reference, so the Page pointers kept in a table of cases and the
// pixel pointer given to the reader stay valid for the whole run.
const Page& colour_page() {
    static Page p = make_page(kWidth, kHeight, 3, 31);
    return p;
}

// Returns the writer's status, or the last recorded status when creation is refused. A refusal
// leaves the reader with this function, which has to end it; once a writer exists, the reader is
// not touched here again.
int write_mrc(RstWriteTIFFMultiPageManager* m, const Page& page, const RstWriteTIFFOption& option) {
    RstRoot* reader = RstReadRawFromByteArray::create(page.pixels.data(), page.header(),
                                                      page.width * page.samples, false, false);
    RstWrite* writer = rst_write_tiff_create(reader, m, &option);
    if (!writer) {
        reader->end();
        return rst_status_context()->last_status();
    }
    return rst_run_writer(writer);
}

// Pages count from 1. The input storage is a local that is gone when the header reaches the
// caller, so the tests look at fields and children read during construction.
std::unique_ptr<RstReadTIFFHeader> page_ifd(const std::vector<uint8_t>& file, uint32_t page) {
    ByteArrayInputStorage in(file.data(), int(file.size()));
    return std::unique_ptr<RstReadTIFFHeader>(new RstReadTIFFHeader(&in, page, true, 2));
}

// Mode 0 with a T.6 mask, a JPEG background at half resolution and an
// uncompressed foreground.
RstWriteTIFFMRCOption three_layers(uint32_t rows_per_strip) {
    RstMMROption mmr(1, 0, 0);
    RstEncodeJPEGOption jpeg(75, RST_JPEG_SAMPLING_420);
    // The last two numbers are the reductions of background and foreground: 2 turns 600 pixels
    // into 300, 1 keeps 600.
    return RstWriteTIFFMRCOption(0, 300, 300, rows_per_strip, &mmr, &jpeg, nullptr, 2, 1);
}

TEST(TIFFWriteMRC, TheCallersOptionReachesTheWriter) {
    StatusCapture capture;
    ScopedLayerSplit split;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    // Three layers asked give three layers: two SubIFDs.
    ASSERT_EQ(write_mrc(m, colour_page(), three_layers(100)), 1);
    // A plain option marked as an MRC page: mask and foreground only.
    RstWriteTIFFOption plain(300, 300, 0, 100);
    // 18 is 16 plus 2, TIFF's bits for an MRC page and for one page of several.
    plain.new_subfile_type = 18;
    // The 2 names the mask. The 0 is not what reaches the file: this page reads back as {2, 2}
    // below, the first one as {2, 1}.
    plain.image_layer = {2, 0};
    ASSERT_EQ(write_mrc(m, colour_page(), plain), 1);
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    std::vector<uint8_t> file = storage_bytes(storage);

    auto first = page_ifd(file, 1);
    ASSERT_EQ(first->status, 1);
    EXPECT_EQ(first->new_subfile_type, 18u);
    // The first ImageLayer value names the layer: 1 background, 2 mask, 3 foreground. The mask is
    // the main page and the others hang below it as SubIFDs, background first.
    EXPECT_EQ(first->image_layer, (std::vector<uint32_t>{2, 1}));
    // Compression 4 is T.6, 7 is JPEG and 1 is none, so each layer shows the coder three_layers()
    // chose for it.
    EXPECT_EQ(first->compression, 4u);
    EXPECT_EQ(first->photometric_interpretation, 0u);
    ASSERT_EQ(first->sub_ifds.size(), 2u);
    ASSERT_TRUE(first->child(0) && first->child(1));
    EXPECT_EQ(first->child(0)->image_layer, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(first->child(0)->image_width, 300u);
    EXPECT_EQ(first->child(0)->compression, 7u);
    EXPECT_EQ(first->child(1)->image_layer, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(first->child(1)->image_width, 600u);
    EXPECT_EQ(first->child(1)->compression, 1u);

    auto second = page_ifd(file, 2);
    ASSERT_EQ(second->status, 1);
    EXPECT_EQ(second->image_layer, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(second->compression, 1u);
    ASSERT_EQ(second->sub_ifds.size(), 1u);
    ASSERT_TRUE(second->child(0));
    EXPECT_EQ(second->child(0)->image_layer, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(second->child(0)->image_width, 600u) << "no reduction";
    // The mask page reads as the split's mask.
    ReadTIFFPage mask = read_tiff_page(file, 2);
    // The expected mask is computed again from the source pixels. Page 2 stores its mask
    // uncompressed, so the comparison does not rest on the T.6 coder.
    std::vector<uint8_t> lab = lab_of(colour_page().pixels, kWidth, kHeight);
    EXPECT_TRUE(mask.bytes == mask_of(lab, kWidth, kHeight));
}

// Without a split of the test's own the writer takes the segmentation's:
// every mode gives its layers, and the mask page reads whole.
TEST(TIFFWriteMRC, TheSegmentationSplitsEveryMode) {
    StatusCapture capture;
    RstMMROption mmr(1, 0, 0);
    RstEncodeJPEGOption jpeg(75, RST_JPEG_SAMPLING_420);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        MemoryOutputStorage storage;
        RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
        RstWriteTIFFMRCOption option(mode, 300, 300, 100, &mmr, &jpeg, nullptr, 2, 1);
        ASSERT_EQ(write_mrc(m, colour_page(), option), 1);
        EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
        std::vector<uint8_t> file = storage_bytes(storage);
        auto page = page_ifd(file, 1);
        ASSERT_EQ(page->status, 1);
        // Mode 0 has two layers below the mask, modes 1 and 2 have a single one.
        EXPECT_EQ(page->sub_ifds.size(), mode == 0 ? 2u : 1u);
        EXPECT_EQ(page->photometric_interpretation, 0u);
        ReadTIFFPage mask = read_tiff_page(file, 1);
        // One bit per pixel, rows padded to whole bytes: (600 + 7) / 8 = 75 bytes, times 400 rows
        // is 30000.
        EXPECT_EQ(mask.bytes.size(), size_t((kWidth + 7) / 8) * kHeight);
    }
}

// 101 rows do not halve evenly. The writer rounds up to 51 and reports 202, a positive code, so
// the page still counts as written. The child's length follows the stripe, not the 400 rows of the
// page.
TEST(TIFFWriteMRC, OddStripesAtHalfResolutionWarnAndAreWritten) {
    StatusCapture capture;
    ScopedLayerSplit split;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    ASSERT_EQ(write_mrc(m, colour_page(), three_layers(101)), 1);
    EXPECT_TRUE(capture.has(202, "create_children_vector() in writetiffmrc - child's height will "
                                 "not be the same as original."));
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    auto ifd = page_ifd(storage_bytes(storage), 1);
    ASSERT_TRUE(ifd->child(0));
    EXPECT_EQ(ifd->child(0)->image_length, 51u) << "101 rows at half height";
}

// Refused pages leave nothing in the storage.
TEST(TIFFWriteMRC, Refusals) {
    StatusCapture capture;
    Page gray = make_page(kWidth, kHeight, 1, 32);
    RstWriteTIFFMRCOption uneven = three_layers(100);
    uneven.y_resolution = RstRational(200, 1);
    // Also paired with the gray page below: the -3 expected there shows that the input is refused
    // before the mask's compression, which gives 0 on a colour page.
    RstWriteTIFFMRCOption mh = three_layers(100);
    mh.compression = 2;
    RstWriteTIFFMRCOption tiled = three_layers(100);
    tiled.tile_width = 256;
    RstWriteTIFFMRCOption good = three_layers(100);
    struct Case {
        const char* name;
        const Page* page;
        const RstWriteTIFFMRCOption* option;
        bool split;
        int code;
        const char* text;
    } cases[] = {
        {"gray input", &gray, &mh, true, -3, "RstWriteTIFFMRC::create()."},
        {"tiled", &colour_page(), &tiled, true, -2, "RstWriteTIFFMRC::create()"},
        {"x != y", &colour_page(), &uneven, true, -2,
         "RstEncodeAndWriteTIFFMRC::create() - X resolution != Y resolution."},
        {"mask compression 2", &colour_page(), &mh, true, 0,
         "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is specified"},
        {"no layer split", &colour_page(), &good, false, -5,
         "RstEncodeAndWriteTIFFMRC::create_option_and_layers() - no layer split."},
    };
    for (const Case& c : cases) {
        // Without this, a report left by an earlier case could satisfy the text check of a later
        // one.
        capture.clear();
        // The case without a split has to install a null one. Installing nothing would leave the
        // segmentation's split in place, and the page would be written.
        std::unique_ptr<ScopedLayerSplit> installed(c.split ? new ScopedLayerSplit()
                                                            : new ScopedLayerSplit(nullptr));
        MemoryOutputStorage storage;
        RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
        EXPECT_EQ(write_mrc(m, *c.page, *c.option), c.code) << c.name;
        EXPECT_TRUE(capture.has(c.code, c.text)) << c.name;
        // Checked before the release, and it covers the file header too: a refused first page has
        // not even started the file.
        EXPECT_EQ(storage.size(), 0) << c.name;
        RstWriteMultiPageManager::release(m);
    }
}

TEST(TIFFWriteMRC, AStorageFailingInAStripeFailsThePageAndKeepsThePagesBefore) {
    StatusCapture capture;
    ScopedLayerSplit split;
    MemoryOutputStorage whole;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&whole, 0, 0x4949);
    ASSERT_EQ(write_mrc(m, colour_page(), three_layers(100)), 1);
    // The same page and option are written again below, so the first page ends at this offset
    // there as well. It is taken before the release, which may still touch the storage.
    int first_end = whole.size();
    RstWriteMultiPageManager::release(m);
    // Into the second page's second foreground stripe.
    int limit = first_end + 2 * kWidth * 3 * 100 + 1000;
    struct Case {
        // Whether the storage goes on failing after the first refused write. If not, the link to
        // the failed page can still be patched.
        bool sticky;
        int released; // what the finish reports
    } cases[] = {
        // The second page is taken out of the chain again: the file closes
        // at the first page.
        {false, 1},
        // Nothing more can be written, so the chain cannot be mended.
        {true, RST_E_IO},
    };
    for (const Case& c : cases) {
        kv::test::LimitedStorage storage(limit, c.sticky);
        m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
        ASSERT_EQ(write_mrc(m, colour_page(), three_layers(100)), 1);
        EXPECT_EQ(write_mrc(m, colour_page(), three_layers(100)), RST_E_IO) << c.sticky;
        EXPECT_EQ(RstWriteMultiPageManager::release(m), c.released) << c.sticky;
        std::vector<uint8_t> file = storage_bytes(storage);
        // An uncompressed foreground stripe is 600 * 3 * 100 = 180000 bytes and the limit lies
        // 361000 past the first page. More than one stripe's worth must therefore have been
        // stored, which rules out a failure at the page's start.
        EXPECT_GT(int(file.size()), first_end + kWidth * 3 * 100) << "it failed in a stripe";
        ReadTIFFPage mask = read_tiff_page(file, 1);
        EXPECT_EQ(mask.lines, kHeight) << "the first page stays whole";
        auto first = page_ifd(file, 1);
        ASSERT_TRUE(first->child(1));
        EXPECT_EQ(first->child(1)->image_layer, (std::vector<uint32_t>{3, 1}));
        // A sticky failure also blocks the patch of the first page's link, so what page 2 reads as
        // is left unchecked there.
        if (!c.sticky) {
            EXPECT_EQ(page_ifd(file, 2)->status, -206) << "no second page in the chain";
        }
    }
}

} // namespace
