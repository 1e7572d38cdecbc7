/*
 * Sends already coded strips through the TIFF writer and checks the bytes, the reported failures
 * and the result of releasing the manager. Each test creates a manager over a storage, feeds it
 * code through RstReadCode and releases the manager last. Where a seek has to fail,
 * SeekFailingStorage wraps the memory storage, and its budget is set only after the steps that
 * must succeed. StatusCapture makes failures return instead of throw, so status and text can both
 * be checked.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"
#include "tests/support/imaging/seek_failing_storage.h"

#include <gtest/gtest.h>

namespace {

// Coded strips of one MMR page: 300 bytes of code, 1-bit 64 x 40.
struct CodedPage {
    std::vector<uint8_t> code = std::vector<uint8_t>(300);
    // Since 3 and 256 share no factor, the pattern repeats only after 256 bytes, and a shifted
    // copy does not compare equal. Byte 0 is 1; byte 85 is 256, cut to 0.
    CodedPage() {
        for (size_t i = 0; i < code.size(); ++i) {
            code[i] = uint8_t(i * 3 + 1);
        }
    }
    RstHeader header() const {
        return RstHeader(64, 40, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MMR);
    }
};

// Returns 1 for a written page, otherwise the failure status. Without a writer the reader still
// belongs to this function and is ended here; with one, only the writer is ended.
int write_coded(OutputStorage& storage, RstWriteTIFFMultiPageManager* m, const CodedPage& page,
                ByteArrayInputStorage& in, const RstWriteTIFFOption& option) {
    RstRoot* reader = RstReadCode::create(&in, page.header(), int(page.code.size()), false);
    RstWrite* writer = rst_write_tiff_create(reader, m, &option);
    if (!writer) {
        reader->end();
        return rst_status_context()->last_status();
    }
    int status = rst_drive_writer(*writer);
    writer->end();
    (void)storage;
    return status;
}

TEST(TIFFWriteCode, OneCodedStripIsPatchedInTheEntries) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    CodedPage page;
    ByteArrayInputStorage in(page.code.data(), int(page.code.size()));
    RstWriteTIFFOption option(200, 200, RST_ENCODE_MMR, 0);
    EXPECT_EQ(write_coded(storage, m, page, in, option), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    uint16_t n = le16(b, 8);
    uint32_t offset = 0, count = 0, compression = 0;
    // The first directory starts at 8, behind the file header: a two-byte count, then 12-byte
    // entries from 10, each with its value at +8. One strip has one offset and one count, which
    // fit in the entries, so both are read straight from there.
    for (uint16_t i = 0; i < n; ++i) {
        size_t e = 10 + 12 * size_t(i);
        if (le16(b, e) == 273) {
            offset = le32(b, e + 8);
        } else if (le16(b, e) == 279) {
            count = le32(b, e + 8);
        } else if (le16(b, e) == 259) {
            compression = le16(b, e + 8);
        }
    }
    EXPECT_EQ(compression, 4u);
    EXPECT_EQ(count, 300u);
    // The code is the last thing in the file. Stopping here on a wrong size also keeps the
    // comparison below inside b.
    ASSERT_EQ(b.size(), size_t(offset) + 300);
    EXPECT_TRUE(std::equal(page.code.begin(), page.code.end(), b.begin() + offset));
}

TEST(TIFFWriteCode, AFailedPatchFailsThePage) {
    StatusCapture capture;
    MemoryOutputStorage memory;
    SeekFailingStorage storage(&memory);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    CodedPage page;
    ByteArrayInputStorage in(page.code.data(), int(page.code.size()));
    RstWriteTIFFOption option(200, 200, RST_ENCODE_MMR, 0);
    storage.seeks_left = 0; // the byte-count patch cannot seek back
    EXPECT_EQ(write_coded(storage, m, page, in, option), RST_E_IO);
    EXPECT_TRUE(capture.has(-11, "RstWriteTIFFHeader::end_strip() - can't patch StripByteCounts."));
    RstWriteMultiPageManager::release(m);
}

TEST(TIFFWriteCode, LZWCodedInputIsRefusedBeforeAnythingIsWritten) {
    StatusCapture capture;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    std::vector<uint8_t> code(50, 1);
    ByteArrayInputStorage in(code.data(), int(code.size()));
    RstHeader h(8, 8, 8, 1, rst_color_type_gray(), RST_ENCODE_TIFF_LZW);
    RstRoot* reader = RstReadCode::create(&in, h, int(code.size()), false);
    RstWriteTIFFOption option(200, 200, 0, 0);
    EXPECT_FALSE(rst_write_tiff_create(reader, m, &option));
    EXPECT_TRUE(
        capture.has(-50, "RstWriteTIFF::valid_option() - not supported compression (LZW)."));
    // Not even the 8-byte file header is out, neither from creating the manager nor from the
    // refused page.
    EXPECT_EQ(storage.size(), 0);
    reader->end();
    RstWriteMultiPageManager::release(m);
}

// The second page of a document meets a storage that can seek only `budget`
// more times: before its link is written (0), or after it (1).
TEST(TIFFManagerSeek, AFailedLinkKeepsTheDocumentClosableOnlyWhenNothingWasWritten) {
    struct Case {
        int budget;
        const char* report;
        int release;
    } cases[] = {
        {0, "RstWriteTIFFMultiPageManager::page_start() - can't seek backward.", 1},
        {1, "RstWriteTIFFMultiPageManager::page_start() - can't link the page.", RST_E_IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        StatusCapture capture;
        MemoryOutputStorage memory;
        SeekFailingStorage storage(&memory);
        RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
        CodedPage page;
        ByteArrayInputStorage in(page.code.data(), int(page.code.size()));
        RstWriteTIFFOption option(200, 200, RST_ENCODE_MMR, 0);
        ASSERT_EQ(write_coded(storage, m, page, in, option), 1);
        // The budget starts only now, so the first page is written whole. The input is rewound
        // because that page consumed it.
        storage.seeks_left = c.budget;
        in.seek_from_begin(0);
        EXPECT_LT(write_coded(storage, m, page, in, option), 1);
        EXPECT_TRUE(capture.has(-11, c.report));
        EXPECT_EQ(m->pages_kept(), 1u);
        // With budget 0 the one-page document is still complete and release gives 1. With budget 1
        // release returns the I/O error, although pages_kept() is 1 in both cases.
        EXPECT_EQ(RstWriteMultiPageManager::release(m), c.release);
    }
}

} // namespace
