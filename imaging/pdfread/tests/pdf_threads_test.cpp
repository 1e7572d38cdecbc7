// The reader's state is one per process: callers on two threads, each over
// its own file, take turns under the reader's mutex and each gets its own
// file's results.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;

namespace {

std::string pages_pdf(int count, int width) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < count; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
    }
    bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    const int image = 3 + count;
    const int content = image + 1;
    for (int i = 0; i < count; ++i) {
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                         "/XObject << /Im0 " +
                         std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(content) +
                         " 0 R >>");
    }
    bodies.push_back(stream_body("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                     " /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                 std::string(size_t(width), '\x10')));
    bodies.push_back(stream_body("", "q 612 0 0 792 0 0 cm /Im0 Do Q"));
    return classic_pdf(bodies);
}

TEST(PdfThreads, TwoThreadsOnTwoFilesGetTheirOwnResults) {
    kv::test::TempDir dir("kvpdfthreads");
    kv::test::write_text(dir.file("a.pdf"), pages_pdf(3, 7));
    kv::test::write_text(dir.file("b.pdf"), pages_pdf(5, 11));
    std::atomic<int> wrong{0};
    auto worker = [&](const std::string& path, int pages, uint32_t width) {
        for (int round = 0; round < 15; ++round) {
            const PageRun r = run_reader(path, 1 + round % pages);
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
