// The document structure: header, cross-reference chains, updates, the page
// tree and its inheritance, Info, and the hostile shapes that must end with
// a code rather than a loop or a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using namespace pdfread_test;

namespace {

// Builds small PDF files as strings, spoils or extends them, and checks the codes and values that
// run_bytes or run_reader brings back in a PageRun. classic_pdf numbers the bodies it is given
// from 1, so the references inside them depend on the order of the list. Page 0 is passed where
// just the document matters, and a page from 1 up where loading is tested too. Edits are made so
// that offsets written before the edited place still hold.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

std::string three_pages() {
    // The catalog is object 1, the page tree 2 and the pages 3 to 5. The pages carry neither
    // MediaBox nor Resources, so this file serves document tests, not the loading of a page.
    return classic_pdf({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                        "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
                        "<< /Type /Page /Parent 2 0 R >>"});
}

TEST(PdfDocument, HeaderAndTrailerFaults) {
    struct Case {
        const char* name;
        std::string pdf;
        int code;
    };
    std::string no_eof = three_pages();
    // Cuts the marker and all that follows it.
    no_eof.resize(no_eof.find("%%EOF"));
    std::string name_after = three_pages();
    // "startxref\n" is 10 characters long, so the text goes in right before the offset. rfind
    // takes the last one, and a replaced length of 0 makes this an insertion.
    name_after.replace(name_after.rfind("startxref\n") + 10, 0, "/Name ");
    std::string negative = three_pages();
    // The offset stays a well-formed number, hence a range code and not a syntax code.
    negative.replace(negative.rfind("startxref\n") + 10, 0, "-");
    // The long first line has 8 + 71 = 79 characters before its newline. The text put in front
    // also moves the objects away from their offsets, so PDF_E_LINE can come out only if the
    // header is judged first.
    const Case cases[] = {
        {"version 1.4", three_pages(), 0},
        {"no %PDF-", "%!PS-Adobe\n" + three_pages(), PDF_E_SYNTAX},
        {"long first line", "%PDF-1.4" + std::string(71, ' ') + "\n" + three_pages(), PDF_E_LINE},
        {"no %%EOF", no_eof, PDF_E_SYNTAX},
        {"a name after startxref", name_after, PDF_E_SYNTAX},
        {"negative startxref", negative, PDF_E_RANGE},
        {"encrypted",
         classic_pdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"},
                     "/Encrypt << /Filter /Standard >>"),
         PDF_E_UNSUPPORTED},
        {"no Root",
         [] {
             std::string p = three_pages();
             // Takes out the 11 characters of the entry. The trailer follows the objects and the
             // table, so no offset moves.
             p.replace(p.find("/Root 1 0 R"), 11, "");
             return p;
         }(),
         PDF_E_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRun r = run_bytes(c.pdf, 0);
        EXPECT_EQ(r.first_failure(), c.code);
        // Closing must succeed after a failed read as well.
        EXPECT_EQ(r.close, 0);
        if (c.code == 0) {
            // Major and minor digits in one number: 1.4 gives 14.
            EXPECT_EQ(r.version, 14);
            EXPECT_EQ(r.page_count, 3);
        }
    }
}

TEST(PdfDocument, AFileThatCannotBeOpenedStillCloses) {
    const PageRun r = run_reader("/nonexistent/folder/x.pdf");
    EXPECT_EQ(r.open, -1);
    EXPECT_EQ(r.close, 0);
    const PageRun dir = run_reader("/tmp");
    EXPECT_EQ(dir.open, -1) << "only regular files are read";
}

TEST(PdfDocument, PageTreeInheritsAndCrops) {
    // MediaBox and Resources stand on the parent only, so the page loads just if it inherits them.
    // The crop box reaches 8 points above the media box and has to be cut to it.
    const std::string pdf = classic_pdf(
        {kCatalog,
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] /Resources << >> >>",
         "<< /Type /Page /Parent 2 0 R /CropBox [10 10 600 800] /Rotate -90 >>"});
    const PageRun r = run_bytes(pdf, 1);
    ASSERT_EQ(r.first_failure(), 0);
    ASSERT_EQ(r.header.size(), 8u);
    // [10 10 600 792]: 590 × 782 points.
    EXPECT_EQ(r.header[2], uint32_t(590 * double(8.333333f)));
    // The scale is 600 / 72 as a float, widened before the product and then truncated: 782 points
    // give 6516.
    EXPECT_EQ(r.header[3], uint32_t(782 * double(8.333333f)));
    // The header holds unsigned words, so the cast brings the sign back.
    EXPECT_EQ(int32_t(r.header[7]), -90) << "Rotate as written";
    ASSERT_EQ(r.end.size(), 2u);
    EXPECT_EQ(r.end[0], 0xdeadfeedu);
    // The count word is objects + 1, and this page draws nothing.
    EXPECT_EQ(r.end[1], 1u);
}

TEST(PdfDocument, PageSetUpFaults) {
    const struct {
        const char* name;
        std::string page;
        int code;
    } cases[] = {
        {"Rotate 45", "/MediaBox [0 0 10 10] /Resources << >> /Rotate 45", PDF_E_ROTATE},
        {"no MediaBox", "/Resources << >>", PDF_E_MISSING},
        {"empty box", "/MediaBox [0 0 0 10] /Resources << >>", PDF_E_RANGE},
        {"no Resources", "/MediaBox [0 0 10 10]", PDF_E_MISSING},
        {"box of three", "/MediaBox [0 0 10] /Resources << >>", PDF_E_KIND},
        {"huge box", "/MediaBox [0 0 100000000000000000000000000000 10] /Resources << >>",
         PDF_E_RANGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent offers nothing to inherit, so an entry left out of the case is missing for
        // good.
        const std::string pdf = classic_pdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             "<< /Type /Page " + c.page + " >>"});
        EXPECT_EQ(run_bytes(pdf, 1).first_failure(), c.code);
    }
    EXPECT_EQ(run_bytes(three_pages(), 5).load, PDF_E_MISSING) << "a page outside the count";
}

TEST(PdfDocument, IncrementalUpdateWinsAndKeepsTheNewestTrailer) {
    // The update replaces object 2, which had no pages, and adds 4 and 5. The old Info, object 3,
    // stays in the file, so only the newer trailer leads to the new title.
    const std::string pdf = incremental_update(
        classic_pdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (old) >>"},
                    "/Info 3 0 R"),
        {{2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
         {4, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
         {5, "<< /Title (new) >>"}},
        "/Size 6 /Root 1 0 R /Info 5 0 R");
    const PageRun r = run_bytes(pdf, 0);
    ASSERT_EQ(r.first_failure(), 0);
    EXPECT_EQ(r.page_count, 1);
    // The length of 3 leaves the zero bytes of the literal out, so this compares with plain "new".
    EXPECT_EQ(r.texts[0], std::string("new\0\0", 3)) << "bytes of the newer Info";
}

TEST(PdfDocument, InfoTextsAreRawBytes) {
    // One number among the texts fails the whole read, though Title and Author are sound.
    const std::string pdf =
        classic_pdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                     "<< /Title <FEFF00410042> /Author (a\\000b) /Producer 5 >>"},
                    "/Info 3 0 R");
    EXPECT_EQ(run_bytes(pdf, 0).read, PDF_E_KIND) << "a text that is not a string";
    const std::string ok = classic_pdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                                        "<< /Title <FEFF00410042> /Author (a\\000b) >>"},
                                       "/Info 3 0 R");
    const PageRun r = run_bytes(ok, 0);
    ASSERT_EQ(r.read, 0);
    // The byte order mark stays and nothing is decoded. The lengths are given because a zero byte
    // would end a plain literal early.
    EXPECT_EQ(r.texts[0], std::string("\xfe\xff\0A\0B", 6));
    EXPECT_EQ(r.texts[1], std::string("a\0b", 3));
    // An absent text is told apart from an empty one.
    EXPECT_EQ(r.texts[2], "<null>");
}

TEST(PdfDocument, HostileFilesEndWithTheirCodes) {
    // A Prev chain that comes back to the section it started from.
    std::string loop = three_pages();
    const size_t at = loop.rfind("startxref\n") + 10;
    // The digits of the offset that startxref gives, which is the section's own place.
    const std::string self = loop.substr(at, loop.find('\n', at) - at);
    loop.replace(loop.find("/Root 1 0 R"), 11, "/Root 1 0 R /Prev " + self);
    EXPECT_EQ(run_bytes(loop, 0).read, PDF_E_SYNTAX);

    // Kids that lead back to an ancestor.
    const std::string cycle = classic_pdf(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Pages /Kids [2 0 R] >>"});
    // Object 2 lists 3 and 3 lists 2. The fault shows while the document is read, before a page is
    // asked for.
    EXPECT_EQ(run_bytes(cycle, 0).read, PDF_E_SYNTAX);

    // A stream whose Length is itself.
    const std::string self_length =
        classic_pdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] >>",
                     "<< /Type /Page /MediaBox [0 0 1 1] /Resources << >> /Contents 4 0 R >>",
                     "<< /Length 4 0 R >>\nstream\nq Q\nendstream"});
    // Object 4 is needed to learn the length of object 4. Only the page's contents lead there, so
    // the read passes and the load fails.
    EXPECT_EQ(run_bytes(self_length, 1).load, PDF_E_SYNTAX);

    // A 40 MB array overruns the pool, not the heap.
    std::string big = "[";
    big.reserve(41000000);
    // Two characters make one number, so the 40 MB of text hold about 20 million numbers.
    while (big.size() < 40000000) {
        big += "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ";
    }
    big += "]";
    // Extra means nothing to the page tree, but it is parsed along with object 2.
    const std::string huge =
        classic_pdf({kCatalog, "<< /Type /Pages /Kids [] /Extra " + big + " >>"});
    EXPECT_EQ(run_bytes(huge, 0).read, PDF_E_MEMORY);

    // A section count that no pool can hold.
    std::string count = three_pages();
    // Six entries are object 0 and the five bodies. The table itself does not grow, so the code
    // must come from the count and not from running out of entries.
    count.replace(count.find("xref\n0 6"), 8, "xref\n0 2000000000");
    EXPECT_EQ(run_bytes(count, 0).read, PDF_E_MEMORY);
}

} // namespace
