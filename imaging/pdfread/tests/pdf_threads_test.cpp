// The reader's state is one per process: callers on two threads, each over
// its own file, take turns under the reader's mutex and each gets its own
// file's results.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "imaging/core/file_storage.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;

namespace {

TEST(PdfThreads, TwoThreadsOnTwoFilesGetTheirOwnResults) {
    kv::test::TempDir dir("kvpdfthreads");
    kv::test::write_text(dir.file("a.pdf"), pages_pdf(3, 7));
    kv::test::write_text(dir.file("b.pdf"), pages_pdf(5, 11));
    std::atomic<int> wrong{0};
    // The workers only count what is wrong, and the main thread checks the count after both joins.
    // The files differ in page count and in image width, so a result that came from the other
    // thread's file shows in either.
    auto worker = [&](const std::string& path, int pages, uint32_t width) {
        // Fifteen rounds are a multiple of both page counts: the three pages are read five times
        // each and the five pages three times each.
        for (int round = 0; round < 15; ++round) {
            const PageRun r = run_reader(path, 1 + round % pages);
            // The object count has to be tested before the width, because the width reads the
            // first object.
            if (r.first_failure() != 0 || r.page_count != pages || r.objects.size() != 1 ||
                r.objects[0][IMT_W] != width) {
                ++wrong;
            }
        }
    };
    std::thread a(worker, dir.file("a.pdf"), 3, 7u);
    std::thread b(worker, dir.file("b.pdf"), 5, 11u);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

TEST(PdfThreads, CanvasesAndHeadersOfTwoFilesOnTwoThreads) {
    kv::test::TempDir dir("kvpdfthreads");
    kv::test::write_text(dir.file("a.pdf"), pages_pdf(3, 7, "7 1"));
    kv::test::write_text(dir.file("b.pdf"), pages_pdf(5, 11, "11 1"));
    std::atomic<int> wrong{0};
    auto worker = [&](const std::string& path, int pages, int width) {
        // Each thread has a storage of its own, kept open over all rounds, so what the threads
        // share is the reader's state. A failed open is counted, or a thread that did nothing
        // would pass.
        BufferedFileInputStorage storage;
        if (!storage.open(path)) {
            ++wrong;
            return;
        }
        for (int round = 0; round < 6; ++round) {
            RstMRCCanvas* canvas = RstReadPDFToMRCCanvas::create(&storage, 1 + round % pages);
            if (!canvas || canvas->width != width || canvas->objects.size() != 1) {
                ++wrong;
            }
            delete canvas;
            // Page 0 asks for the headers of all pages, chained through next(). If the cast gives
            // null the loop does not run, and a count of 0 differs from the page count and is
            // reported.
            RstPrivateHeader* any = RstReadPDF::private_header(&storage, 0);
            int chained = 0;
            for (auto* h = dynamic_cast<RstReadPDFHeader*>(any); h; h = h->next()) {
                chained += h->header().width == width;
            }
            if (chained != pages) {
                ++wrong;
            }
            // The caller gives the headers back, as it deletes the canvas, and only after the walk
            // through the chain is over.
            RstPrivateHeader::release(any);
        }
    };
    std::thread a(worker, dir.file("a.pdf"), 3, 7);
    std::thread b(worker, dir.file("b.pdf"), 5, 11);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
