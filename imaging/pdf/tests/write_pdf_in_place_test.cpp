// A page that lies in memory is coded and thumbnailed from where it lies,
// without the splitter's copy; the document must be the one the same page
// makes through a reader that keeps its lines back, and no line is read from
// the input twice: the thumbnail never reads through the input itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/core/memory_storage.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf.h"
#include "tests/support/stored_raster_reader.h"

namespace {

using kv::test::Raster;
using kv::test::StoredRasterReader;

// One page read from `raster` as `mode` offers it, written as a document.
std::string document(const Raster& raster, StoredRasterReader::Mode mode,
                     const RstWritePDFOption& option, kv::test::SourceLog* log) {
    auto shared = std::make_shared<kv::test::SourceLog>();
    MemoryOutputStorage storage;
    RstWritePDFManager::set_clock(&pdf_test::fixed_time);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    RstNodePtr reader(StoredRasterReader::create(raster, mode, shared));
    RstWrite* writer = RstWritePDF::create(reader.get(), manager, &option);
    EXPECT_NE(writer, nullptr);
    if (writer) {
        reader.release();
        while (writer->write() != 0) {
        }
        EXPECT_GT(writer->status(), 0);
        writer->end();
    }
    EXPECT_TRUE(manager->close());
    RstWriteMultiPageManager::release(manager);
    RstWritePDFManager::set_clock(nullptr);
    *log = *shared;
    return pdf_test::storage_bytes(storage);
}

TEST(WritePdfInPlace, PageInMemoryWritesTheDocumentOfAPageReadLineByLine) {
    const struct {
        const char* name;
        Raster page;
        RstWritePDFOption option;
    } cases[] = {
        // The push-scan saver's colour and gray pages: JPEG with a thumbnail
        // over a splitter that would keep the whole page.
        {"colour JPEG", kv::test::make_noise(203, 130, 8, 3, 7),
         RstWritePDFOption(RST_ENCODE_JPEG, 150, true, 75, 3, 0)},
        {"gray JPEG", kv::test::make_noise(64, 301, 8, 1, 3),
         RstWritePDFOption(RST_ENCODE_JPEG, 150, true, 75, 3, 0)},
        {"line art MMR", kv::test::make_noise(333, 90, 1, 1, 5),
         RstWritePDFOption(RST_ENCODE_MMR, 150, true, 75, 3, 0)},
        {"colour, turned, eight-line splitter", kv::test::make_noise(120, 77, 8, 3, 11),
         RstWritePDFOption(RST_ENCODE_JPEG, 150, true, 75, 2, 90)},
        {"uncompressed, no thumbnail", kv::test::make_noise(41, 19, 8, 3, 13),
         RstWritePDFOption(RST_ENCODE_NONE, 150, false, 75, 3, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::test::SourceLog log;
        const std::string expected = document(c.page, StoredRasterReader::hidden, c.option, &log);
        ASSERT_FALSE(expected.empty());
        for (StoredRasterReader::Mode mode :
             {StoredRasterReader::in_place, StoredRasterReader::through_copy}) {
            SCOPED_TRACE(mode == StoredRasterReader::in_place ? "in place" : "through a copy");
            EXPECT_EQ(document(c.page, mode, c.option, &log), expected);
            EXPECT_LE(log.reads, c.page.header.height);
            EXPECT_EQ(log.resets, 0);
        }
    }
}

} // namespace
