/*
 * Drives the PDF manager against a memory storage and compares the bytes left there with literal
 * PDF text. Pages go in through write_page or by single steps in a set order: apply_page_option,
 * write_page_object, write_image_page_contents, start_image, then samples written straight to the
 * storage. Tests that build their own manager read the file after release, which may still add the
 * closing objects. A fixed clock makes the dates in the output known beforehand.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf_linear_info.h"
#include "imaging/pdf/write_pdf_manager.h"

namespace {

using namespace pdf_test;
using namespace std::string_literals;

// The clock belongs to the class, not to one manager, so it outlives a test; TearDown passes
// nullptr to keep the fixed time from the tests that follow.
struct ManagerFixture : ::testing::Test {
    void SetUp() override { RstWritePDFManager::set_clock(&fixed_time); }
    void TearDown() override { RstWritePDFManager::set_clock(nullptr); }
};

// zoned_time takes no arguments, so the test hands it the current case through this global, filled
// before the manager is created.
std::tm g_zoned{};
std::tm zoned_time() {
    return g_zoned;
}

// The dates carry the clock's offset from UTC: a reader in another zone
// shows the moment of the scan, not the same wall-clock figures.
TEST(ManagerDates, CreationAndModificationCarryTheLocalOffset) {
    // The sign covers hours and minutes together: -(5 * 3600 + 30 * 60) is -19800 seconds and
    // reads -05'30'. Less than an hour still gets two hour digits, +00'45', and a zero offset is
    // written as Z.
    const struct {
        long gmtoff;
        const char* stamp;
    } cases[] = {
        {9 * 3600, "D:20261215220419+09'00'"},
        {0, "D:20261215220419Z"},
        {-(5 * 3600 + 30 * 60), "D:20261215220419-05'30'"},
        {45 * 60, "D:20261215220419+00'45'"},
        {14 * 3600, "D:20261215220419+14'00'"},
    };
    for (const auto& c : cases) {
        g_zoned = std::tm{};
        g_zoned.tm_year = 2026 - 1900;
        g_zoned.tm_mon = 11;
        g_zoned.tm_mday = 15;
        g_zoned.tm_hour = 22;
        g_zoned.tm_min = 4;
        g_zoned.tm_sec = 19;
        g_zoned.tm_gmtoff = c.gmtoff;
        RstWritePDFManager::set_clock(&zoned_time);
        MemoryOutputStorage storage;
        RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
        ASSERT_NE(m, nullptr);
        RstWritePDFOption option(0, 100, false, 75, 3, 0);
        EXPECT_TRUE(write_page(m, gray_page(16, 16), &option));
        EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
        RstWritePDFManager::set_clock(nullptr);
        const std::string pdf = storage_bytes(storage);
        EXPECT_NE(pdf.find("/CreationDate (" + std::string(c.stamp) + ") \n"), std::string::npos)
            << c.stamp;
        EXPECT_NE(pdf.find("/ModDate (" + std::string(c.stamp) + ") \n"), std::string::npos)
            << c.stamp;
    }
}

TEST_F(ManagerFixture, PagelessFileIsTheTwoHeaderLines) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->state(), RstWritePDFManager::STATE_CREATED);
    RstWriteMultiPageManager::release(m);
    // Releasing a manager that got no page adds no cross-reference table or trailer: 10 bytes of
    // version line and 6 of binary marker are the whole file.
    EXPECT_EQ(storage_bytes(storage), "%PDF-1.3 \n%\xFF\xFE\xFD\xFC\n");
}

TEST_F(ManagerFixture, VersionLine) {
    // 135 must come out as 1.3, so a version between two known ones is not rounded up.
    const std::pair<int, const char*> cases[] = {
        {140, "%PDF-1.4 \n"}, {135, "%PDF-1.3 \n"}, {170, "%PDF-1.7 \n"}};
    for (auto [version, line] : cases) {
        RstPDFInfo info;
        info.version = version;
        MemoryOutputStorage storage;
        RstWriteMultiPageManager::release(RstWritePDFManager::create(&storage, &info, false));
        EXPECT_EQ(storage_bytes(storage).substr(0, 10), line);
    }
}

TEST_F(ManagerFixture, CreateRefusals) {
    MemoryOutputStorage closed;
    closed.close();
    EXPECT_EQ(status_of([&] { RstWritePDFManager::create(nullptr, nullptr, false); }),
              RST_E_INVALID);
    EXPECT_EQ(status_of([&] { RstWritePDFManager::create(&closed, nullptr, false); }),
              RST_E_INVALID);
    MemoryOutputStorage storage;
    RstWritePDFSigOption sig;
    RstPDFInfo signed_info(&sig);
    // Signing goes to the format library's manager, which needs a certificate.
    EXPECT_EQ(status_of([&] { RstWritePDFManager::create(&storage, &signed_info, false); }),
              RST_E_INVALID);
    // Linearising: the first pass, which gives the caller's storage nothing
    // until the document is complete.
    RstWritePDFManager* linear = RstWritePDFManager::create(&storage, nullptr, true);
    EXPECT_NE(dynamic_cast<RstWritePDFGetLinearInfoManager*>(linear), nullptr);
    RstWriteMultiPageManager::release(linear);
    // The refused signing call used the same storage, so a size of 0 also shows that it wrote
    // nothing.
    EXPECT_EQ(storage.size(), 0);
}

TEST_F(ManagerFixture, GoldenPageLayout) {
    std::string pdf = golden_document();
    // Objects 1 to 3 (info, catalogue, page tree) have reserved numbers but are written last, when
    // the pages are known; a page can still name 3 0 R as its parent. Each stream's length follows
    // it as an object of its own: 9 after 8, 6 after 5, 11 after 10.
    EXPECT_EQ(object_order(pdf), (std::vector<int>{4, 8, 9, 5, 6, 7, 10, 11, 1, 2, 3}));
    // The s suffix keeps the NUL bytes of the UTF-16 text, at which a plain literal would end. The
    // contents length 43 is 42 characters of operators plus one newline.
    const std::string pieces[] = {
        "4 0 obj\n<<\n/Type /Page /Parent 3 0 R\n/Resources 7 0 R\n/Contents 5 0 R\n"s
        "/MediaBox [0 0 612.00 792.00]\n/Thumb 8 0 R\n>>\nendobj\n"s,
        "8 0 obj\n<<\n/Width 81 /Height 105 /BitsPerComponent 8 /Length 9 0 R\n/Filter "s
        "/DCTDecode\n/ColorSpace /DeviceRGB\n>>\nstream\n"s,
        "\nq 612.00 0 0 792.00 0.00 0.00 cm /Imb Do Q\nendstream\nendobj\n6 0 obj\n43\nendobj\n"s,
        "7 0 obj\n<<\n/ProcSet [/PDF /ImageC /ImageB]\n/XObject <</Imb 10 0 R\n>>\n>>\nendobj\n"s,
        "10 0 obj\n<<\n/Type /XObject /Subtype /Image\n/Width 1700 /Height 2200 "s
        "/BitsPerComponent 8 /Length 11 0 R\n/Filter /DCTDecode\n/ColorSpace /DeviceRGB\n>>\n"s
        "stream\n\xFF\xD8"s,
        "1 0 obj\n<<\n/Creator (\xFE\xFF\0R\0S\0T\0003\0.\0007"s,
        "/CreationDate (D:20260314101507Z) \n/ModDate (D:20260314101507Z) \n>>\nendobj\n"s,
        "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n/ViewerPreferences\n<<\n\n/FitWindow true\n"s
        ">>\n/PageMode /UseThumbs\n>>\nendobj\n"s,
        "3 0 obj\n<<\n/Type /Pages\n/Kids [4 0 R ]\n/Count 1\n>>\nendobj\n"s,
        "xref\n0 12\n0000000000 65535 f \n"s,
        "trailer\n<<\n/Size 12 /Root 2 0 R /Info 1 0 R\n>>\nstartxref\n"s,
    };
    for (const std::string& piece : pieces) {
        EXPECT_NE(pdf.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    EXPECT_EQ(pdf.find("/Author"), std::string::npos) << "empty texts are left out";
    // Parentheses of the library version are escaped in their low bytes.
    EXPECT_NE(pdf.find(std::string("\0\\(\0w\0i\0t\0h", 12)), std::string::npos);
}

TEST_F(ManagerFixture, XrefOffsetsPointAtTheirObjects) {
    std::string pdf = golden_document();
    size_t xref = pdf.rfind("xref\n0 12\n");
    ASSERT_NE(xref, std::string::npos);
    size_t startxref = pdf.find("startxref\n");
    EXPECT_EQ(std::stoul(pdf.substr(startxref + 10)), xref);
    for (int n = 1; n < 12; ++n) {
        // The heading takes 10 bytes and an entry 20, of which the first 10 are the offset, so
        // entry 3 starts at xref + 70. Entry 0 heads the free list and is skipped.
        size_t offset = std::stoul(pdf.substr(xref + 10 + 20 * size_t(n), 10));
        std::string head = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.substr(offset, head.size()), head) << "entry " << n;
    }
}

TEST_F(ManagerFixture, EndFileClosesAnOpenPageAndEndsOnce) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    Page page = gray_page(100, 100);
    RstHeader h = page.header;
    m->apply_page_option(RstWritePDFOption(0, 100, false, 75, 0, 0));
    m->write_page_object(h, nullptr, 100, 0);
    m->write_image_page_contents(h);
    m->start_image(h);
    // The samples bypass the manager, yet the length object checked below must read 10000, one
    // byte for each of the 100 x 100 gray pixels.
    storage.write(page.pixels.data(), int(page.pixels.size()));
    EXPECT_TRUE(m->close()) << "end_file ends the page first";
    int size = storage.size();
    m->end_file();
    RstWriteMultiPageManager::release(m);
    EXPECT_EQ(storage.size(), size) << "the trailer is written once";
    std::string pdf = storage_bytes(storage);
    EXPECT_NE(pdf.find("9 0 obj\n10000\nendobj\n"), std::string::npos);
    EXPECT_EQ(pdf.find("/PageMode"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 10\n"), std::string::npos);
}

TEST_F(ManagerFixture, FailedPageIsDroppedAndTheDocumentEndsAtTheLastCompletePage) {
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    Page page = gray_page(100, 100);
    RstWritePDFOption option(0, 100, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, page, &option));
    // Page 2 begins, then its image fails.
    m->apply_page_option(option);
    m->write_page_object(page.header, nullptr, 100, 0);
    m->write_image_page_contents(page.header);
    m->start_image(page.header);
    storage.write(page.pixels.data(), 100);
    m->fail_page();
    EXPECT_TRUE(m->close());
    EXPECT_EQ(m->pages(), 1);
    RstWriteMultiPageManager::release(m);
    std::string pdf = storage_bytes(storage);
    EXPECT_NE(pdf.find("/Kids [4 0 R ]\n/Count 1"), std::string::npos);
    // A page without a thumbnail takes objects 4 to 9. A table of 10 entries shows that the
    // numbers used by page 2 were given back.
    EXPECT_NE(pdf.find("xref\n0 10\n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<<\n/Size 10 "), std::string::npos);
}

TEST_F(ManagerFixture, InfoTexts) {
    RstPDFInfo info;
    info.Author = "A";
    info.Title = "T(1)";
    info.Creator = "\xC3"; // not UTF-8: the entry's text counts as empty
    info.fit_window = false;
    MemoryOutputStorage storage;
    std::vector<Page> pages{gray_page(100, 100)};
    ASSERT_EQ(write_document(&storage, pages, {RstWritePDFOption(0, 100, false, 75, 0, 0)}, &info),
              1);
    std::string pdf = storage_bytes(storage);
    // The bad creator text empties the whole entry, library version included, and leaves just the
    // byte order mark.
    EXPECT_NE(pdf.find("<<\n/Author (\xFE\xFF\0A) \n/Creator (\xFE\xFF) \n"s), std::string::npos);
    EXPECT_NE(pdf.find("/Title (\xFE\xFF\0T\0\\(\0001\0\\)) \n/CreationDate"s), std::string::npos);
    // With fit_window off the dictionary stays but is empty, and without a thumbnail no /PageMode
    // follows it.
    EXPECT_NE(pdf.find("/ViewerPreferences\n<<\n\n>>\n>>\nendobj"), std::string::npos);
}

} // namespace
