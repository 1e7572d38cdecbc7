// The document the reader keeps between page opens of one file: a page open
// reads that page's objects only, answers as a fresh read of the same bytes
// does (a damaged page with the same code every time), and a file that
// changed, however quietly, is read afresh.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_imt_rewrite.h"
#include "imaging/pdfread/pdf_reader.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;

namespace {

// What one open of page `page` gives through `storage`: the codes, the page
// count and the page's IMT stream.
struct Open {
    int open = 0, read = 0, load = 0, close = 0, pages = 0;
    std::vector<uint8_t> stream;
    bool operator==(const Open&) const = default;
};

Open open_page(InputStorage* storage, int page) {
    Open o;
    RstHandle& m = pdf_reader_mutex();
    m.lock();
    RstMutexLock unlock(m);
    o.open = pdf_reader_open(storage);
    if (o.open == 0) {
        pdf_document_info info;
        o.read = pdf_reader_read_document(&info);
        if (o.read == 0) {
            o.pages = info.page_count;
            PdfImtNode* head = nullptr;
            o.load = pdf_reader_load_page(page, &head);
            if (o.load == 0) {
                o.stream = pdf_imt_stream(head);
            }
        }
    }
    o.close = pdf_reader_close();
    return o;
}

Open open_file(const std::string& path, int page) {
    FileInputStorage file;
    EXPECT_TRUE(file.open(path));
    return open_page(&file, page);
}

// The same bytes in memory: never kept, so always a fresh read.
Open open_fresh(const std::string& pdf, int page) {
    ByteArrayInputStorage memory(pdf.data(), int(pdf.size()));
    return open_page(&memory, page);
}

// One page, `mediabox` "W H" points, drawing its own image; the box is what
// a stale page record would still tell.
std::string one_box(const std::string& box) {
    return pages_pdf(1, 4, box, true);
}

TEST(PdfKeptDocument, APageOpenReadsThatPagesObjectsOnly) {
    kv::test::TempDir dir("kvpdfkept");
    const std::string path = dir.file("many.pdf");
    // 300 pages whose page objects lie 16 KiB apart: reading the page tree
    // takes a read for nearly every page.
    kv::test::write_text(path, pages_pdf(300, 16384, "16384 1", true));
    settle(path);
    FileInputStorage file;
    ASSERT_TRUE(file.open(path));
    long long before = thread_read_calls();
    ASSERT_EQ(open_page(&file, 1).load, 0);
    const long long first = thread_read_calls() - before;
    EXPECT_GT(first, 50) << "the whole page tree is read once";
    for (int page : {150, 300, 2}) {
        SCOPED_TRACE(page);
        before = thread_read_calls();
        const Open o = open_page(&file, page);
        const long long reads = thread_read_calls() - before;
        ASSERT_EQ(o.load, 0);
        EXPECT_EQ(o.pages, 300);
        EXPECT_LE(reads, 8) << "page objects and the read count's own read only";
    }
}

TEST(PdfKeptDocument, EveryOpenAnswersAsAFreshReadDoes) {
    kv::test::TempDir dir("kvpdfkept");
    // Page 2 draws an image that is not there (7), page 3 turns by 45
    // degrees (16): damaged pages between sound ones.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3 1] /Contents 9 0 R ";
    const std::string image =
        stream_body("/Type /XObject /Subtype /Image /Width 3 /Height 1 /BitsPerComponent 8 "
                    "/ColorSpace /DeviceGray",
                    "abc");
    const std::string pdf = classic_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        page + "/Resources << /XObject << /Im0 7 0 R >> >> >>",
        page + "/Resources << /XObject << /Im0 99 0 R >> >> >>",
        page + "/Rotate 45 /Resources << /XObject << /Im0 7 0 R >> >> >>",
        page + "/Resources << /XObject << /Im0 8 0 R >> >> >>",
        image,
        image,
        stream_body("", "q 3 0 0 1 0 0 cm /Im0 Do Q"),
    });
    const std::string path = dir.file("damaged.pdf");
    kv::test::write_text(path, pdf);
    settle(path);
    std::vector<Open> kept;
    for (int page : {1, 2, 3, 4, 2, 1, 3, 4, 4}) {
        kept.push_back(open_file(path, page));
    }
    size_t i = 0;
    for (int page : {1, 2, 3, 4, 2, 1, 3, 4, 4}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(kept[i++], open_fresh(pdf, page));
    }
    EXPECT_EQ(kept[1].load, PDF_E_MISSING);
    EXPECT_EQ(kept[2].load, PDF_E_ROTATE);
    EXPECT_EQ(kept[3].load, 0);
}

TEST(PdfKeptDocument, AChangedFileIsReadAfresh) {
    kv::test::TempDir dir("kvpdfkept");
    const std::string path = dir.file("page.pdf");
    const std::string before = one_box("4 1"), after = one_box("8 1");
    ASSERT_EQ(before.size(), after.size());
    const Open old_page = open_fresh(before, 1), new_page = open_fresh(after, 1);
    ASSERT_NE(old_page, new_page);
    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& bytes);
    } cases[] = {
        {"another file put in its place",
         [](const std::string& path, const std::string& bytes) {
             kv::test::write_text(path + ".new", bytes);
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"rewritten in place with its times put back",
         [](const std::string& path, const std::string& bytes) {
             struct stat st {};
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             kv::test::write_text(path, bytes);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"rewritten in place at once",
         [](const std::string& path, const std::string& bytes) {
             kv::test::write_text(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv::test::write_text(path, before);
        settle(path);
        ASSERT_EQ(open_file(path, 1), old_page);
        ASSERT_EQ(open_file(path, 1), old_page);
        c.change(path, after);
        EXPECT_EQ(open_file(path, 1), new_page);
    }
}

// Two files in turn, and the storage left where it stood (a file storage is
// read at the reader's own positions, one in memory is put back).
TEST(PdfKeptDocument, FilesInTurnAndTheStoragesPosition) {
    kv::test::TempDir dir("kvpdfkept");
    const std::string a = pages_pdf(3, 5, "5 1", true), b = pages_pdf(2, 6, "6 1", true);
    kv::test::write_text(dir.file("a.pdf"), a);
    kv::test::write_text(dir.file("b.pdf"), b);
    settle(dir.file("a.pdf"));
    settle(dir.file("b.pdf"));
    FileInputStorage fa, fb;
    ASSERT_TRUE(fa.open(dir.file("a.pdf")));
    ASSERT_TRUE(fb.open(dir.file("b.pdf")));
    ByteArrayInputStorage memory(a.data(), int(a.size()));
    for (InputStorage* s : {static_cast<InputStorage*>(&fa), static_cast<InputStorage*>(&fb),
                            static_cast<InputStorage*>(&memory)}) {
        s->seek_from_begin(17);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(open_page(&fa, 1 + round), open_fresh(a, 1 + round));
        EXPECT_EQ(open_page(&fb, 1 + round % 2), open_fresh(b, 1 + round % 2));
        EXPECT_EQ(open_page(&memory, 3 - round), open_fresh(a, 3 - round));
    }
    EXPECT_EQ(fa.tell(), 17);
    EXPECT_EQ(fb.tell(), 17);
    EXPECT_EQ(memory.tell(), 17);
}

} // namespace
