/*
 * Writes the same pages as a plain and as a linearised document and has qpdf, pdfinfo, pdfimages
 * and a reader of the hint tables judge them. Documents are saved to a temporary directory for the
 * tools; the image rows, the extracted images and the masked objects of both kinds must then
 * agree. Other tests hold the hint tables against object numbers, lengths and offsets found in the
 * linearised bytes. The last one gives the rewrite a page it cannot read back and expects failure
 * without leftovers. Each test first checks that the tools are there and is skipped otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/pdf/tests/write_pdf_linear_support.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/pdf_linear_checks.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pdf_test;

// This has to be a macro: GTEST_SKIP() returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on.
#define REQUIRE_LINEAR_TOOLS()                                                                     \
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "python3"}) {                         \
        if (!kv::test::have_tool(tool)) {                                                          \
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";            \
        }                                                                                          \
    }

// Returns the path, ready for a tool's command line. The length comes from the string and not from
// a terminator, so zero bytes in image data are kept.
std::string save(const kv::test::TempDir& dir, const std::string& name, const std::string& b) {
    const std::string path = dir.file(name);
    kv::test::write_bytes(path, std::vector<uint8_t>(b.begin(), b.end()));
    return path;
}

// `pdfimages -list` without its object-number column.
std::vector<std::string> image_list(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool({"pdfimages", "-list", path});
    std::vector<std::string> rows;
    size_t at = 0;
    int line = 0;
    while (at < r.out.size()) {
        size_t end = r.out.find('\n', at);
        // On a last row without a newline `end` is npos; substr() cuts the oversized count down to
        // what is left of the text.
        std::string row = r.out.substr(at, end - at);
        // Moved on before the `continue` below, which would otherwise meet the same row for ever.
        at = end == std::string::npos ? r.out.size() : end + 1;
        if (line++ < 2 || row.empty()) {
            continue; // the heading and its rule
        }
        // page num type width height color comp bpc enc interp object ID ...
        std::vector<std::string> f;
        size_t p = 0;
        while (p < row.size()) {
            // Columns are padded with runs of spaces, so a whole run is skipped before a field.
            // After trailing spaces `p` is at the end of the row and no empty field is added.
            while (p < row.size() && row[p] == ' ') {
                ++p;
            }
            size_t q = row.find(' ', p);
            if (p < row.size()) {
                f.push_back(row.substr(p, q - p));
            }
            p = q == std::string::npos ? row.size() : q;
        }
        // Fields 10 and 11, counted from 0, are the object number and its generation. They go
        // because linearising numbers the objects anew. The erase needs at least 12 fields, hence
        // the guard.
        if (f.size() > 11) {
            f.erase(f.begin() + 10, f.begin() + 12);
        }
        std::string joined;
        for (const std::string& s : f) {
            joined += s + " ";
        }
        rows.push_back(joined);
    }
    return rows;
}

// Every extracted image file's bytes, in page order.
std::vector<std::string> extracted(const kv::test::TempDir& dir, const std::string& path,
                                   const std::string& prefix) {
    // With -all an image is written in a form close to its stored one, so the extension differs
    // from image to image and the loop below has to try each of them.
    kv::test::ToolResult r = kv::test::run_tool({"pdfimages", "-all", path, dir.file(prefix)});
    EXPECT_TRUE(r.ok()) << r.err;
    std::vector<std::string> files;
    for (int i = 0;; ++i) {
        char name[16];
        bool found = false;
        // There is no break after a hit, because one number can have two files: a ccitt image
        // comes with its params. Both are kept, in the order of this list.
        for (const char* ext : {"jpg", "png", "pbm", "pgm", "ppm", "ccitt", "params"}) {
            std::snprintf(name, sizeof name, "-%03d.%s", i, ext);
            const std::string file = dir.file(prefix + name);
            if (std::filesystem::exists(file)) {
                std::vector<uint8_t> b = kv::test::read_bytes(file);
                files.emplace_back(b.begin(), b.end());
                found = true;
            }
        }
        // Image numbers run from 0 without gaps, so the first number with no file under any
        // extension ends the search.
        if (!found) {
            return files;
        }
    }
}

// The objects of the pages and thumbnails, numbers masked, sorted; the
// document's own objects (catalog, and the linearised file's dictionary
// and hint stream) left out.
std::vector<std::string> page_objects(const std::string& pdf) {
    std::vector<std::string> out;
    const std::map<int, std::string> objects = objects_of(pdf);
    // The number of the object that holds the hint stream's length, to be left out along with the
    // stream. 0 matches nothing, as no object in use has that number, so a plain file loses no
    // object here.
    int hint_length = 0;
    for (const auto& [number, text] : objects) {
        if (text.find("<</S ") != std::string::npos) {
            // 8 is the length of "/Length ". The length is an indirect reference, so stoi() yields
            // the object number and stops at the space after it. This takes a pass of its own
            // since that object may come before the stream.
            hint_length = std::stoi(text.substr(text.find("/Length ") + 8));
        }
    }
    for (const auto& [number, text] : objects) {
        if (number == hint_length || text.find("/Type /Catalog") != std::string::npos ||
            text.find("/Linearized") != std::string::npos ||
            text.find("<</S ") != std::string::npos) {
            continue;
        }
        out.push_back(masked(text));
    }
    // The map runs by object number, which differs between the two files. Sorting the masked texts
    // makes the lists comparable whatever the numbering.
    std::sort(out.begin(), out.end());
    return out;
}

struct LinearCase {
    const char* name;
    MixedPages pages;
};

// The plain file is the measure for the linearised one: the tools must accept the latter and find
// the same images in both, and the page objects must agree apart from their numbers.
TEST(WritePdfLinearPeer, LinearisedFilesPassQpdfAndPopplerAndHoldThePlainFilesObjects) {
    REQUIRE_LINEAR_TOOLS();
    kv::test::TempDir dir("kvlin");
    MixedPages one;
    one.pages = {rgb_page(400, 300)};
    one.options = {RstWritePDFOption(4, 200, false, 75, 3, 0)};
    std::vector<LinearCase> cases = {{"one page", one},
                                     {"mixed with thumbnails", mixed_pages(true)},
                                     {"mixed without thumbnails", mixed_pages(false)}};
    for (const LinearCase& c : cases) {
        SCOPED_TRACE(c.name);
        Written plain = write_pages(c.pages, false);
        Written linear = write_pages(c.pages, true);
        // The writers' own answers are asserted first, so that the tools are not run on a document
        // that was never finished.
        ASSERT_EQ(plain.status, 1);
        ASSERT_EQ(linear.status, 1);
        ASSERT_EQ(plain.pages, int(c.pages.pages.size()));
        ASSERT_EQ(linear.pages, int(c.pages.pages.size()));
        ASSERT_TRUE(linear.complete);
        const std::string p = save(dir, "plain.pdf", plain.bytes);
        const std::string l = save(dir, "linear.pdf", linear.bytes);
        EXPECT_EQ(kv::test::pdf_linearization_check(l), "");
        EXPECT_EQ(kv::test::pdf_qpdf_check(l), "");
        EXPECT_EQ(kv::test::pdf_info_field(l, "Optimized"), "yes");
        EXPECT_EQ(kv::test::pdf_info_field(l, "Pages"), std::to_string(c.pages.pages.size()));
        std::map<std::string, std::string> hints = kv::test::pdf_hint_tables(l);
        // /L must be the length of the whole file. A key the tables lack reads as an empty string
        // from the map, and the failure then prints the reader's error text.
        EXPECT_EQ(hints["linearized.L"], std::to_string(linear.bytes.size())) << hints["error"];
        EXPECT_EQ(image_list(l), image_list(p));
        EXPECT_EQ(extracted(dir, l, "l"), extracted(dir, p, "p"));
        EXPECT_EQ(page_objects(linear.bytes), page_objects(plain.bytes));
    }
}

// Thumbnails on pages 1 and 4 of 5: two entries, after runs of 0 and 2
// pages without one, each with its two objects and their bytes.
TEST(WritePdfLinearPeer, TheThumbnailTableCountsRunsObjectsAndLengths) {
    REQUIRE_LINEAR_TOOLS();
    kv::test::TempDir dir("kvlin");
    // The set counts pages from 0, so {0, 3} are pages 1 and 4. Page 5 comes after the last
    // thumbnail and adds no entry.
    MixedPages pages = mixed_pages(true, {0, 3});
    Written linear = write_pages(pages, true);
    ASSERT_EQ(linear.status, 1);
    const std::string l = save(dir, "thumbs.pdf", linear.bytes);
    EXPECT_EQ(kv::test::pdf_linearization_check(l), "");
    std::map<std::string, std::string> h = kv::test::pdf_hint_tables(l);
    ASSERT_EQ(h["thumbnails.count"], "2") << h["error"];
    // The width is that of the greatest run: 2 is 10 in binary and takes two bits.
    EXPECT_EQ(h["thumbnails.run_bits"], "2"); // the longest run: pages 2 and 3
    EXPECT_EQ(h["thumbnails.entries.0.run"], "0");
    EXPECT_EQ(h["thumbnails.entries.1.run"], "2");
    // The thumbnails as the pages name them, in page order.
    const std::map<int, std::string> objects = objects_of(linear.bytes);
    std::vector<int> thumbs;
    for (const auto& [number, text] : objects) {
        const size_t at = text.find("/Thumb ");
        // The space after /Page keeps the /Pages node out. 7 is the length of "/Thumb ", and
        // stoi() reads the object number that follows it.
        if (text.find("/Type /Page ") != std::string::npos && at != std::string::npos) {
            thumbs.push_back(std::stoi(text.substr(at + 7)));
        }
    }
    ASSERT_EQ(thumbs.size(), 2u);
    // The map gives the pages by object number, which need not be page order in a linearised file.
    // After the sort the lowest thumbnail number comes first, the one the table must name.
    std::sort(thumbs.begin(), thumbs.end());
    EXPECT_EQ(h["thumbnails.first_object"], std::to_string(thumbs[0]));
    for (int i = 0; i < 2; ++i) {
        const std::string e = "thumbnails.entries." + std::to_string(i);
        EXPECT_EQ(h[e + ".objects"], "2");
        // A thumbnail is object n together with object n + 1, and the entry's length is the sum of
        // both texts.
        const size_t bytes = objects.at(thumbs[i]).size() + objects.at(thumbs[i] + 1).size();
        EXPECT_EQ(h[e + ".length"], std::to_string(bytes));
    }
    // The first thumbnail lies where the table says, once the hint stream
    // is taken out of the file.
    const long hint_length = std::stol(h["H.1"]);
    EXPECT_EQ(std::stol(h["thumbnails.first_offset"]) + hint_length,
              long(linear.bytes.find("\n" + std::to_string(thumbs[0]) + " 0 obj\n") + 1));
}

// The page offset table's least and greatest object counts come from the
// counts it gives the pages, the first page's without the hint stream: a
// single page has the difference 0, not -2.
TEST(WritePdfLinearPeer, ObjectCountsAreThoseWritten) {
    REQUIRE_LINEAR_TOOLS();
    kv::test::TempDir dir("kvlin");
    MixedPages two;
    two.pages = {gray_page(240, 320), bilevel_page(300, 200, false)};
    two.options = {RstWritePDFOption(4, 200, false, 75, 0, 0),
                   RstWritePDFOption(3, 200, false, 75, 0, 0)};
    MixedPages one;
    one.pages = {gray_page(300, 200)};
    one.options = {RstWritePDFOption(4, 200, false, 75, 0, 0)};
    // Its thumbnail is object 1, after the first page.
    MixedPages thumbnail = one;
    // Changed on the copy, so the case without a thumbnail keeps its own options.
    thumbnail.options[0].thumbnail = true;
    thumbnail.options[0].divide_mode = 3;
    struct Case {
        const char* name;
        MixedPages* pages;
        // Numbers are kept as text because the hint tables are read as strings.
        std::vector<std::string> counts;
        const char* least;
        const char* bits;
    } cases[] = {{"two pages", &two, {"6", "6"}, "6", "0"},
                 {"one page", &one, {"6"}, "6", "0"},
                 {"one page with a thumbnail", &thumbnail, {"6"}, "6", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written linear = write_pages(*c.pages, true);
        ASSERT_EQ(linear.pages, int(c.pages->pages.size()));
        ASSERT_EQ(linear.status, 1);
        const std::string l = save(dir, "counts.pdf", linear.bytes);
        EXPECT_EQ(kv::test::pdf_linearization_check(l), "");
        std::map<std::string, std::string> h = kv::test::pdf_hint_tables(l);
        EXPECT_EQ(h["page_offset.least_objects"], c.least) << h["error"];
        // The width is that of the greatest count less the least. With 6 objects on each page the
        // difference is 0, which takes no bits.
        EXPECT_EQ(h["page_offset.objects_bits"], c.bits);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(h["page_offset.pages." + std::to_string(i) + ".objects"], c.counts[i]);
        }
        // /E: where the first object after the first page begins.
        EXPECT_EQ(h["linearized.E"], std::to_string(linear.bytes.find("\n1 0 obj\n") + 1));
    }
}

} // namespace

namespace {

// A page the reader cannot read back (an indexed image) makes the rewrite
// fail: release answers it and no partial file passes as written, while the
// plain writer writes the page. The page reader refuses indexed images as
// broken structure; the rewrite takes its pages only through that reader.
TEST(WritePdfLinearPeer, APageThatCannotBeReadBackFailsTheDocument) {
    REQUIRE_LINEAR_TOOLS();
    kv::test::TempDir tmp("kvlin");
    kv::test::ScopedEnv env;
    // Temporary files of the rewrite go to a directory of this test's own, so the last check can
    // tell whether any were left behind.
    env.set("TMPDIR", tmp.path());
    MixedPages palette;
    palette.pages = {palette_page(240, 320)};
    palette.options = {RstWritePDFOption(0, 200, false, 75, 0, 0)};
    Written plain = write_pages(palette, false);
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(plain.complete);
    {
        // The block ends this directory's life before the last check, which would otherwise find
        // it if it was made under TMPDIR.
        kv::test::TempDir dir("kvlinplain");
        const std::string path = dir.file("plain.pdf");
        kv::test::write_bytes(path, std::vector<uint8_t>(plain.bytes.begin(), plain.bytes.end()));
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
        std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].color, "index");
        FileInputStorage input;
        ASSERT_TRUE(input.open(path));
        // The result is deleted so that a canvas made against expectation is not leaked; deleting
        // null does nothing.
        EXPECT_EQ(status_of([&] { delete RstReadPDFToMRCCanvas::create(&input, 1); }),
                  RST_E_BROKEN);
    }
    Written linear = write_pages(palette, true);
    // The page itself is still counted as written; the failure shows only in the status.
    EXPECT_EQ(linear.pages, 1);
    EXPECT_LE(linear.status, 0);
    EXPECT_FALSE(linear.complete);
    // True when there is no startxref at all, as both searches give npos, or when the first one is
    // followed by 0, which is no usable table offset.
    EXPECT_EQ(linear.bytes.find("startxref "), linear.bytes.find("startxref 0"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

} // namespace
