/*
 * Saves pages through the PDF saver and searches the raw bytes of the finished file for the
 * entries that show its page count, image encodings, thumbnails and ending. The searches depend on
 * the writer's exact spacing, line breaks and key order, so a change of layout alone can fail
 * them. The fixture's base supplies the folder, the clock and the page-saving helpers.
 */
#include "common/savers/pdf_page_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/savers/tests/saver_test_support.h"
#include "platform/twain/dib.h"
#include "platform/twain/global_memory.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;

// Moves on one character after each match, so overlapping matches count too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class PdfSaver : public saver_test::DocumentSaverTest {
protected:
    // A file that cannot be opened reads as an empty string.
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(PdfSaver, OneDocumentPerEventJpegForGrayAndColourBilevelUncompressed) {
    {
        CPdfPageSaver saver(&clock_, "ZT Pelvorant M5570 QD Scanner");
        // A failed ASSERT in the helper only leaves the helper; this wrapper stops the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(save_three_page_event(saver, "pdf"));
    }
    ASSERT_EQ(files(), std::vector<std::string>{"120314101507-001.pdf"});
    std::string pdf = read("120314101507-001.pdf");
    EXPECT_NE(pdf.find("/Count 3\n"), std::string::npos);
    EXPECT_EQ(count(pdf, "/Subtype /Image\n/Width 160 /Height 200 /BitsPerComponent 8 "), 2u);
    // Two JPEG pages and a JPEG thumbnail for each of the three.
    EXPECT_EQ(count(pdf, "/Filter /DCTDecode\n/ColorSpace"), 5u);
    EXPECT_EQ(count(pdf, "/Thumb "), 3u);
    size_t bilevel = pdf.find("/Subtype /Image\n/Width 160 /Height 200 /BitsPerComponent 1 ");
    ASSERT_NE(bilevel, std::string::npos);
    // Cut at the first closing brackets, so that a /Filter in a later object cannot be mistaken
    // for this image's.
    std::string dict = pdf.substr(bilevel, pdf.find(">>", bilevel) - bilevel);
    EXPECT_EQ(dict.find("/Filter"), std::string::npos) << dict;
    // The JPEG images have their /Filter line just before /ColorSpace; here an indirect reference
    // stands there instead.
    EXPECT_NE(dict.find("0 R\n/ColorSpace /DeviceGray\n"), std::string::npos) << dict;
    // The Creator entry names the scanner (UTF-16, high byte first).
    EXPECT_NE(pdf.find(std::string(" \0-\0 \0Z\0T\0 \0P\0e\0l", 18)), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST_F(PdfSaver, RefusedPageKeepsTheEarlierPagesInACompleteFile) {
    CPdfPageSaver saver(&clock_, "ZT Pelvorant M5570 QD Scanner");
    ASSERT_TRUE(saver.SetFolder(dir_));
    ASSERT_TRUE(save(saver, 160, 200, 8, 100));
    ASSERT_TRUE(save(saver, 160, 200, 24, 100));
    // 10 pixels at 300 dpi are under the smallest page the writer takes.
    EXPECT_FALSE(save(saver, 10, 10, 8, 300));
    // No Finish call comes before this: the refused page itself makes the saver close the document
    // with its two good pages.
    ASSERT_EQ(saver.WrittenFiles().size(), 1u) << "the file is completed and listed at once";
    // Counting starts at 1 and the two saved pages make it 3; the refused one adds nothing.
    EXPECT_EQ(saver.PageCounter(), 3u);
    std::string pdf = read("120314101507-001.pdf");
    EXPECT_NE(pdf.find("/Count 2\n"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST_F(PdfSaver, FullDiskLeavesNoFileCountedAsSaved) {
    expect_full_disk_leaves_nothing<CPdfPageSaver>("ZT Pelvorant M5570 QD Scanner");
}

} // namespace
