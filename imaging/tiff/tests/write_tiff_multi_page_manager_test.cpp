/*
 * Checks how the multi-page manager links the page directories of a TIFF file, without any real
 * page writer. Each chain test writes the file header by hand, adds small fake pages between
 * page_start() and page_end(), and reads the link fields back from memory. The order matters:
 * page_start() links the new page into the chain, set_pending_link() names the field the next page
 * will fill, and page_end() keeps the page or takes it out again.
 */
#include "imaging/core/memory_storage.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff_multi_page_manager.h"

#include <gtest/gtest.h>

namespace {

// An IFD stand-in of 6 bytes whose next-IFD field is its last 4 bytes.
void fake_page(RstWriteTIFFMultiPageManager& m, MemoryOutputStorage& s, int strip_bytes) {
    ASSERT_TRUE(m.page_start());
    // Taken after page_start(), so it already includes a padding byte if one was needed.
    int at = s.tell();
    uint8_t ifd[6] = {0, 0, 0, 0, 0, 0};
    s.write(ifd, 6);
    // The field starts as zero, which ends the chain until a later page_start() fills it.
    m.set_pending_link(0, uint32_t(at + 2));
    std::vector<uint8_t> strip(size_t(strip_bytes), 0xAB);
    s.write(strip.data(), strip_bytes);
}

TEST(TIFFManager, PagesAreChainedAtEvenPositions) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    ASSERT_TRUE(m);
    uint8_t header[8] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
    storage.write(header, 8);
    fake_page(*m, storage, 5); // ends at 19, odd
    m->page_end(true);
    fake_page(*m, storage, 4);
    m->page_end(true);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    EXPECT_EQ(b[19], 0) << "one padding byte before the second IFD";
    EXPECT_EQ(le32(b, 10), 20u) << "the first page's next-IFD field links the second";
    EXPECT_EQ(le32(b, 22), 0u);
}

// Page 1 covers bytes 8 to 19, so page_start() writes 20 into its link at once. No directory ever
// follows there, and release() has to set the link back to 0 or a reader would run past the end.
TEST(TIFFManager, ReleaseEndsAChainWhoseLastPageNeverWroteItsIFD) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    uint8_t header[8] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
    storage.write(header, 8);
    fake_page(*m, storage, 6);
    m->page_end(true);
    ASSERT_TRUE(m->page_start()); // linked, then the page fails before its IFD
    EXPECT_EQ(le32(storage_bytes(storage), 10), 20u);
    RstWriteMultiPageManager::release(m);
    EXPECT_EQ(le32(storage_bytes(storage), 10), 0u);
}

TEST(TIFFManager, AFailedPageIsUnlinkedAndTheNextOneTakesItsPlace) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    uint8_t header[8] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
    storage.write(header, 8);
    fake_page(*m, storage, 6); // page 1 at 8, field at 10
    m->page_end(true);
    fake_page(*m, storage, 6); // page 2 at 20, field at 22
    // The bytes of the failed page stay in the file; just the link at 10 is cleared. Page 3
    // therefore starts behind them at 32, and its own link field is at 34.
    m->page_end(false);
    EXPECT_EQ(le32(storage_bytes(storage), 10), 0u) << "page 2 is out of the chain";
    fake_page(*m, storage, 6); // page 3 at 32
    m->page_end(true);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    EXPECT_EQ(le32(b, 10), 32u);
    EXPECT_EQ(le32(b, 34), 0u);
}

TEST(TIFFManager, AFailedFirstPageLeavesNoDirectoryBehindTheHeader) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    uint8_t header[8] = {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0};
    storage.write(header, 8);
    fake_page(*m, storage, 6);
    m->page_end(false);
    // With no page before it, the link to clear is the header's first-directory offset at byte 4.
    EXPECT_EQ(le32(storage_bytes(storage), 4), 0u);
    fake_page(*m, storage, 6); // page 2 at 20 becomes the first
    m->page_end(true);
    RstWriteMultiPageManager::release(m);
    EXPECT_EQ(le32(storage_bytes(storage), 4), 20u);
}

TEST(TIFFManager, CreateRefusesAMissingOrFailedStorage) {
    StatusCapture capture;
    EXPECT_FALSE(RstWriteTIFFMultiPageManager::create(nullptr, 0, 0x4949));
    EXPECT_TRUE(capture.has(-2, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()"));
    MemoryOutputStorage closed;
    // A storage that is closed before the manager exists is refused like a missing one.
    closed.close();
    EXPECT_FALSE(RstWriteTIFFMultiPageManager::create(&closed, 0, 0x4949));
}

TEST(TIFFManager, ChildManagerWritesNoFileHeader) {
    MemoryOutputStorage storage;
    RstWriteTIFFChildMultiPageManager child(&storage, 3, 0x4D4D);
    EXPECT_FALSE(child.file_header_pending());
    EXPECT_EQ(child.page_limit(), 3u);
}

} // namespace
