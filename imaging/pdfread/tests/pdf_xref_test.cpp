// Cross-reference streams, hybrid files and objects in object streams,
// written byte by byte so that each case shows one rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using namespace pdfread_test;

namespace {

// The low width bytes of v with the highest first, as the columns of a cross-reference stream hold
// them: be(258, 2) is 01 02. A value too large for its column loses its upper bytes, so files that
// use two-byte offsets must stay below 65536 bytes.
std::string be(uint64_t v, int width) {
    std::string out;
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(char((v >> (8 * i)) & 0xff));
    }
    return out;
}

// `pdf` with the dictionary that starts at `dict_start` blanked out, so
// that its stream keyword opens the object and every offset still holds.
std::string without_dictionary(std::string pdf, const std::string& dict_start) {
    // The search for the end looks for the closing brackets directly before the stream keyword, so
    // inner dictionaries do not end it early. The 2 takes in the brackets but leaves the line
    // feed.
    const size_t at = pdf.find(dict_start);
    const size_t end = pdf.find(">>\nstream", at) + 2;
    pdf.replace(at, end - at, std::string(end - at, ' '));
    return pdf;
}

// Collects a file and notes where each object starts, for the rows of the table written after it.
// The offset is taken before the text is added. There are 16 slots, so object numbers run from 0
// to 15, and writing a number again replaces its offset.
struct Writer {
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets = std::vector<size_t>(16, 0);
    void object(int n, const std::string& body) {
        offsets[size_t(n)] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
};

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /MediaBox [0 0 10 10] /Resources << >> >>";

TEST(PdfXref, StreamWithoutIndexCoversZeroToSize) {
    Writer w;
    w.object(1, kCatalog);
    w.object(2, kPages);
    w.object(3, kPage);
    // Taken before the stream is written, because the stream lists itself as object 4 and
    // startxref points to it too.
    const size_t at = w.pdf.size();
    // A row is four bytes, split as /W says: type, offset, generation. Type 0 is a free entry and
    // type 1 an object at an offset. Size 5 without an Index calls for rows 0 to 4.
    std::string rows = be(0, 1) + be(0, 2) + be(255, 1);
    for (int n = 1; n <= 3; ++n) {
        rows += be(1, 1) + be(w.offsets[size_t(n)], 2) + be(0, 1);
    }
    rows += be(1, 1) + be(at, 2) + be(0, 1);
    w.object(4, stream_body("/Type /XRef /Size 5 /W [1 2 1] /Root 1 0 R", rows));
    w.pdf += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    const PageRun r = run_bytes(w.pdf, 1);
    EXPECT_EQ(r.first_failure(), 0);
    EXPECT_EQ(r.page_count, 1);
    // The header's 1.5 is kept as ten times the major number plus the minor one.
    EXPECT_EQ(r.version, 15);

    std::string bad = w.pdf;
    // This replacement and the next keep the length of the text, hence the two spaces after the
    // shorter /W, so the offsets stay right and only the changed entry can cause the refusal.
    bad.replace(bad.find("/Type /XRef"), 11, "/Type /Xref");
    EXPECT_EQ(run_bytes(bad, 0).read, PDF_E_KIND);
    std::string odd = w.pdf;
    odd.replace(odd.find("/W [1 2 1]"), 10, "/W [1 2]  ");
    EXPECT_EQ(run_bytes(odd, 0).read, PDF_E_KIND);
    EXPECT_EQ(run_bytes(without_dictionary(w.pdf, "<< /Type /XRef"), 0).read, PDF_E_SYNTAX)
        << "a bare stream keyword is no cross-reference stream";
}

TEST(PdfXref, HybridFilesTakeTheClassicEntryFirst) {
    Writer w;
    w.object(1, kCatalog);
    w.object(2, kPages);
    // Object 3 twice: the classic table's copy has a MediaBox of 10, the
    // stream's one of 20. Object 5 only in the stream.
    w.object(3, kPage);
    // Added by hand and not through object(), which would overwrite the offset of the first copy
    // that the classic table needs.
    const size_t other3 = w.pdf.size();
    w.pdf +=
        "3 0 obj\n<< /Type /Page /MediaBox [0 0 20 20] /Resources << >> /Extra 5 0 R >>\nendobj\n";
    w.object(5, "<< /Title (only in the stream) >>");
    const size_t xs = w.pdf.size();
    // Two rows for the two ranges of the Index: one entry from 3 on and one from 5 on.
    const std::string rows =
        be(1, 1) + be(other3, 2) + be(0, 1) + be(1, 1) + be(w.offsets[5], 2) + be(0, 1);
    w.object(6, stream_body("/Type /XRef /Size 7 /W [1 2 1] /Index [3 1 5 1]", rows));
    const size_t xref = w.pdf.size();
    w.pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (int n = 1; n <= 3; ++n) {
        char line[32];
        // Classic entries have a fixed length of 20 bytes, including the space and the line feed
        // at the end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", w.offsets[size_t(n)]);
        w.pdf += line;
    }
    // The classic table ends at object 3, so Info 5 can be resolved only by following XRefStm.
    w.pdf += "trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R /XRefStm " + std::to_string(xs) +
             " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const PageRun r = run_bytes(w.pdf, 1);
    ASSERT_EQ(r.first_failure(), 0);
    // A width of 10 gives 83 and the stream's 20 would give 166, so the number tells which copy
    // was read.
    EXPECT_EQ(r.header[2], uint32_t(10 * double(8.333333f))) << "the classic table's object 3";
    EXPECT_EQ(r.texts[0], std::string("only in the stream")) << "found through the stream";
}

TEST(PdfXref, ObjectsInAnObjectStream) {
    Writer w;
    w.object(1, kCatalog);
    // Objects 7, 8 and 3 in stream 4: object 3 is at index 2, past four
    // numbers of the table.
    const std::string objects = "<< /A 1 >> << /B 2 >> " + kPage;
    // Pairs of object number and offset, counted from First, which is 14 here. Each of the first
    // two dictionaries takes 11 bytes with its space, so the third starts at 22.
    const std::string table = "7 0 8 11 3 22 ";
    w.object(4, stream_body("/Type /ObjStm /N 3 /First " + std::to_string(table.size()),
                            table + objects));
    w.object(2, kPages);
    const size_t at = w.pdf.size();
    std::string rows = be(0, 1) + be(0, 4) + be(0, 2);
    rows += be(1, 1) + be(w.offsets[1], 4) + be(0, 2);
    rows += be(1, 1) + be(w.offsets[2], 4) + be(0, 2);
    // Type 2 is an object inside an object stream: the second column names the stream, 4, and the
    // third the index in it, 2. Objects 7 and 8 have no row, as Size ends at 4.
    rows += be(2, 1) + be(4, 4) + be(2, 2);
    rows += be(1, 1) + be(w.offsets[4], 4) + be(0, 2);
    w.object(5, stream_body("/Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R", rows));
    w.pdf += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    const PageRun r = run_bytes(w.pdf, 1);
    ASSERT_EQ(r.first_failure(), 0);
    EXPECT_EQ(r.header[2], uint32_t(10 * double(8.333333f)));

    std::string wrong = w.pdf;
    wrong.replace(wrong.find("/Type /ObjStm"), 13, "/Type /ObjStn");
    EXPECT_EQ(run_bytes(wrong, 0).read, PDF_E_KIND);
    // Without its dictionary the object stream fails as a wrong kind, whereas the cross-reference
    // stream in the first test fails as a syntax error.
    EXPECT_EQ(run_bytes(without_dictionary(w.pdf, "<< /Type /ObjStm"), 0).read, PDF_E_KIND)
        << "a bare stream keyword is no object stream";
}

} // namespace
