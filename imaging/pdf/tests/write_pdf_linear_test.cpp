#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/pdf/tests/write_pdf_linear_support.h"
#include "imaging/pdf/write_pdf_linear_convert.h"
#include "imaging/pdf/write_pdf_linear_info.h"
#include "imaging/pdf/write_pdf_mrc.h"
#include "imaging/pdfread/read_pdf_to_mrc_canvas.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace pdf_test;
namespace fs = std::filesystem;

// The number written after `key` in the first object that has it.
long long value_after(const std::string& pdf, const std::string& key) {
    const size_t at = pdf.find(key);
    return at == std::string::npos ? -1 : std::stoll(pdf.substr(at + key.size()));
}

size_t object_start(const std::string& pdf, int number) {
    const std::string head = "\n" + std::to_string(number) + " 0 obj\n";
    const size_t at = pdf.find(head);
    return at == std::string::npos ? std::string::npos : at + 1;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

TEST(WritePdfLinear, OneJpegPageIsLaidOutFirstPageFirst) {
    kv::test::TempDir tmp("kvlin");
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    MixedPages one;
    one.pages = {rgb_page(400, 300)};
    one.options = {RstWritePDFOption(4, 200, false, 75, 3, 0)};
    Written w = write_pages(one, true);
    ASSERT_EQ(w.status, 1);
    ASSERT_TRUE(w.complete);
    const std::string& pdf = w.bytes;

    // Info 1, Pages 2, linearisation dictionary 3, Catalog 4, the page's six
    // objects 5 to 10, the hint stream and its length 11 and 12; in the file
    // the first-page section comes first.
    EXPECT_EQ(object_order(pdf), (std::vector<int>{3, 4, 11, 12, 5, 6, 7, 8, 9, 10, 1, 2}));
    EXPECT_NE(pdf.find("<<\n/Linearized 1\n/O 5\n/H [ "), std::string::npos);
    EXPECT_NE(pdf.find("/N 1\n"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n3 10\n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<<\n/Size 13 /Root 4 0 R /Info 1 0 R /Prev "), std::string::npos);
    EXPECT_NE(pdf.find("startxref 0\n%%EOF\n"), std::string::npos);
    EXPECT_NE(pdf.find("11 0 obj\n<</S 36 /Length 12 0 R>>\nstream\n"), std::string::npos);
    const size_t main = pdf.find("xref\n0 3\n");
    ASSERT_NE(main, std::string::npos);
    EXPECT_EQ(value_after(pdf, "/T "), (long long)(main + 8)); // its line feed
    EXPECT_EQ(value_after(pdf, "/E "), (long long)object_start(pdf, 1));
    EXPECT_EQ(value_after(pdf, "/L "), (long long)pdf.size());
    EXPECT_EQ(value_after(pdf, "/Prev "), (long long)main);
    const long long first_xref = (long long)pdf.find("xref\n3 10\n");
    EXPECT_EQ(pdf.substr(pdf.size() - 17 - std::to_string(first_xref).size()),
              "startxref " + std::to_string(first_xref) + "\n%%EOF\n");
    const std::smatch h = [&] {
        std::smatch m;
        std::regex_search(pdf, m, std::regex("/H \\[ (\\d+) (\\d+) *\\]"));
        return m;
    }();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(std::stoul(h[1]), object_start(pdf, 11));
    EXPECT_EQ(std::stoul(h[1]) + std::stoul(h[2]), object_start(pdf, 5));
    // The catalog's viewer preferences open without an empty line.
    EXPECT_NE(pdf.find("4 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n/ViewerPreferences\n<<\n/Fit"),
              std::string::npos);
    // Nothing of the first pass stays behind.
    EXPECT_TRUE(files_in(tmp.path()).empty());
}

// Raw layers: the page writer halves them and codes them; the rewrite of an
// existing page passes them as they were, at full size.
TEST(WritePdfLinear, TheRewriteFlagKeepsEveryObjectAsItWas) {
    struct Case {
        const char* name;
        bool rewrite;
        const char* dictionary;
    } cases[] = {
        {"page writer", false,
         "/Width 1000 /Height 500 /BitsPerComponent 8 /Length 9 0 R\n/Filter /DCTDecode"},
        {"rewrite", true,
         "/Width 2000 /Height 1000 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace /DeviceRGB"},
    };
    const Page page = rgb_page(2000, 1000);
    for (const Case& c : cases) {
        std::unique_ptr<RstMRCCanvas> canvas(RstMRCCanvas::create(
            2000, 1000, RstMRCCanvas::ConstantColor({255, 255, 255}, rst_color_type_rgb(), 8)));
        canvas->objects.push_back(
            RstMRCCanvas::UnmaskedImage::create(page.reader(), {0, 1999, 0, 999}));
        MemoryOutputStorage storage;
        RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
        RstWritePDFKuqOption option(200, false, 0);
        auto* w = static_cast<RstWritePDFMRC*>(
            RstWritePDFMRC::create(canvas.release(), m, nullptr, &option));
        ASSERT_NE(w, nullptr) << c.name;
        w->set_rewrite(c.rewrite);
        EXPECT_GT(w->write(), 0) << c.name;
        EXPECT_EQ(w->write(), 0) << c.name;
        w->end();
        EXPECT_TRUE(m->close()) << c.name;
        RstWriteMultiPageManager::release(m);
        const std::string pdf = storage_bytes(storage);
        EXPECT_NE(pdf.find(c.dictionary), std::string::npos)
            << c.name << "\n"
            << pdf.substr(pdf.find("8 0 obj"), 160);
        if (c.rewrite) {
            // The pixels themselves, byte for byte.
            const std::string raw(page.pixels.begin(), page.pixels.end());
            EXPECT_NE(pdf.find("stream\n" + raw + "\nendstream"), std::string::npos);
        }
    }
}

class WritePdfLinearReports : public codec_test::QuietReports {};

TEST_F(WritePdfLinearReports, PageWriterRefusals) {
    MemoryOutputStorage storage;
    RstWritePDFManager* plain = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFManager* first = RstWritePDFManager::create(&storage, nullptr, true);
    ASSERT_NE(first, nullptr);
    RstWritePDFKuqOption option(200, false, 0);
    RstWritePDFKuqOption tilted(200, false, 45);
    auto canvas = [](int w, int h, bool object) {
        RstMRCCanvas* c = RstMRCCanvas::create(
            w, h, RstMRCCanvas::ConstantColor({255}, rst_color_type_gray(), 8));
        if (object) {
            c->objects.push_back(RstMRCCanvas::UnmaskedImage::create(gray_page(w, h).reader(),
                                                                     {0, w - 1, 0, h - 1}));
        }
        return c;
    };
    struct Case {
        const char* name;
        RstMRCCanvas* canvas;
        RstWritePDFManager* manager;
        const RstWritePDFKuqOption* option;
        int code;
    } cases[] = {
        {"no option", canvas(10, 10, false), plain, nullptr, RST_E_INVALID},
        {"rotation 45", canvas(10, 10, false), plain, &tilted, RST_E_INVALID},
        {"smaller than the divisor", canvas(1, 10, false), plain, &option, RST_E_INVALID},
        {"objects for the first pass", canvas(10, 10, true), first, &option, RST_E_HEADER},
    };
    for (const Case& c : cases) {
        reports().clear();
        EXPECT_EQ(RstWritePDFMRC::create(c.canvas, c.manager, nullptr, c.option), nullptr)
            << c.name;
        ASSERT_FALSE(reports().empty()) << c.name;
        EXPECT_EQ(reports().back(), codec_test::Report(c.code, "RstWritePDFMRC::create")) << c.name;
    }
    RstWriteMultiPageManager::release(first);
    RstWriteMultiPageManager::release(plain);
}

// The first pass's file: private, and without a name from the start, so
// that nothing of it is ever in a folder, whatever became of the document.
TEST(WritePdfLinear, TheTemporaryFileIsPrivateAndNeverNamed) {
    kv::test::TempDir tmp("kvlin");
    kv::test::TempDir work("kvwork");
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    const fs::path here = fs::current_path();
    fs::current_path(work.path());
    for (bool fail : {false, true}) {
        MemoryOutputStorage storage;
        auto* m = static_cast<RstWritePDFGetLinearInfoManager*>(
            RstWritePDFManager::create(&storage, nullptr, true));
        ASSERT_NE(m, nullptr);
        std::unique_ptr<FileInputStorage> file = m->read_back();
        ASSERT_TRUE(file);
        struct stat st {};
        ASSERT_EQ(fstat(file->fd_, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u) << "a name in some folder";
        file.reset();
        const Page page = gray_page(200, 100);
        RstWritePDFOption option(0, 200, false, 75, 0, 0);
        if (fail) {
            RstNodePtr broken(failing_reader(200, 100, 10));
            EXPECT_EQ(status_of([&] {
                          RstNodePtr w(RstWritePDF::create(broken.get(), m, &option));
                          broken.release();
                          while (w && static_cast<RstWrite*>(w.get())->write() != 0) {
                          }
                      }),
                      RST_E_BROKEN);
        } else {
            EXPECT_TRUE(write_page(m, page, &option));
        }
        EXPECT_TRUE(files_in(tmp.path()).empty());
        RstWriteMultiPageManager::release(m);
        EXPECT_TRUE(files_in(tmp.path()).empty());
        EXPECT_TRUE(files_in(work.path()).empty());
    }
    fs::current_path(here);
}

// A gray page whose pixels no other page of these tests has.
Page foreign_page() {
    Page p = gray_page(160, 80);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        p.pixels[i] = uint8_t((i * 7 + i / 160 * 13) ^ 0xA5);
    }
    return p;
}

// Anyone who can write in the temporary folder may remove a name there and
// put another document under it while ours is written: the first pass is
// read back through its own descriptor, so none of it reaches our document.
TEST(WritePdfLinear, ADocumentPutInTheTemporaryFolderNeverReachesOurs) {
    kv::test::TempDir tmp("kvlin");
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    const Page foreign = foreign_page();
    MemoryOutputStorage foreign_storage;
    ASSERT_EQ(
        write_document(&foreign_storage, {foreign}, {RstWritePDFOption(0, 200, false, 75, 0, 0)}),
        1);
    const std::string foreign_pdf = storage_bytes(foreign_storage);
    const std::string foreign_pixels(foreign.pixels.begin(), foreign.pixels.end());
    ASSERT_NE(foreign_pdf.find(foreign_pixels), std::string::npos);

    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, true);
    ASSERT_NE(m, nullptr);
    const Page ours = gray_page(200, 100);
    const RstWritePDFOption option(0, 200, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, ours, &option));
    // Every name in the folder goes and the other document takes its place,
    // and a name of our prefix gets it too.
    const std::vector<std::string> names = files_in(tmp.path());
    for (const std::string& name : names) {
        fs::remove(tmp.file(name));
        kv::test::write_text(tmp.file(name), foreign_pdf);
    }
    kv::test::write_text(tmp.file("tmprstpdfAAAAAA"), foreign_pdf);
    ASSERT_TRUE(write_page(m, ours, &option));
    EXPECT_TRUE(m->close());
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    EXPECT_TRUE(names.empty()) << names.front();

    const std::string pdf = storage_bytes(storage);
    EXPECT_EQ(pdf.find(foreign_pixels), std::string::npos) << "the other document's page";
    EXPECT_EQ(value_after(pdf, "/N "), 2);
    const std::string our_pixels(ours.pixels.begin(), ours.pixels.end());
    const size_t first = pdf.find(our_pixels);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(pdf.find(our_pixels, first + 1), std::string::npos) << "both our pages";
    EXPECT_EQ(files_in(tmp.path()), std::vector<std::string>{"tmprstpdfAAAAAA"});
}

// Run by AKilledWriterLeavesNothingInTheTemporaryFolder: writes a page of a
// linearised document, says so, and waits to be killed.
TEST(WritePdfLinear, KilledWriterChild) {
    const char* said = std::getenv("KV_LINEAR_KILLED_CHILD");
    if (!said) {
        GTEST_SKIP() << "run by AKilledWriterLeavesNothingInTheTemporaryFolder";
    }
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, true);
    ASSERT_NE(m, nullptr);
    const RstWritePDFOption option(0, 200, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, gray_page(200, 100), &option));
    kv::test::write_text(said, "page 1");
    // The deadline only ends a parent that never kills.
    sleep(120);
}

TEST(WritePdfLinear, AKilledWriterLeavesNothingInTheTemporaryFolder) {
    kv::test::TempDir tmp("kvlin");
    kv::test::TempDir talk("kvlintalk");
    const std::string said = talk.file("said");
    kv::test::BackgroundProcess child(
        {"/proc/self/exe", "--gtest_filter=WritePdfLinear.KilledWriterChild"},
        {{"TMPDIR", tmp.path()}, {"KV_LINEAR_KILLED_CHILD", said}});
    ASSERT_TRUE(child.started());
    // The deadline only ends a child that hangs.
    for (int i = 0; i < 6000 && !fs::exists(said) && child.running(); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(fs::exists(said)) << "the child wrote no page";
    child.kill();
    EXPECT_TRUE(files_in(tmp.path()).empty());
    // A new run leaves nothing either.
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    MixedPages one;
    one.pages = {gray_page(200, 100)};
    one.options = {RstWritePDFOption(0, 200, false, 75, 0, 0)};
    EXPECT_EQ(write_pages(one, true).status, 1);
    EXPECT_TRUE(files_in(tmp.path()).empty());
}

// A page whose two resolutions differ cannot be placed by the page writer:
// the rewrite stops, release answers it and the document is not complete.
TEST(WritePdfLinear, DifferingResolutionsStopTheRewrite) {
    kv::test::TempDir tmp("kvlin");
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    // 57 x 56 pixels at 1000 ppi: 4.10 by 4.03 points, read back as 1001
    // and 1000 pixels per inch.
    MixedPages odd;
    odd.pages = {gray_page(57, 56)};
    odd.options = {RstWritePDFOption(0, 1000, false, 75, 0, 0)};
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, true);
    ASSERT_TRUE(write_page(m, odd.pages[0], &odd.options[0]));
    EXPECT_FALSE(m->close());
    EXPECT_FALSE(m->document_complete());
    EXPECT_EQ(m->end_status(), RST_E_HEADER);
    EXPECT_EQ(RstWriteMultiPageManager::release(m), RST_E_HEADER);
    RstWritePDFManager::set_clock(nullptr);
    EXPECT_TRUE(files_in(tmp.path()).empty());
}

// A page the first pass drops after a failure takes its records with it:
// the linearised file holds the complete pages only.
TEST(WritePdfLinear, ADroppedPageLeavesNoRecords) {
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage storage;
    auto* m = static_cast<RstWritePDFGetLinearInfoManager*>(
        RstWritePDFManager::create(&storage, nullptr, true));
    RstWritePDFOption thumb(0, 200, true, 75, 3, 0);
    RstWritePDFOption plain(0, 200, false, 75, 0, 0);
    ASSERT_TRUE(write_page(m, gray_page(200, 100), &thumb));
    RstNodePtr broken(failing_reader(200, 100, 10));
    status_of([&] {
        RstNodePtr w(RstWritePDF::create(broken.get(), m, &plain));
        broken.release();
        while (w && static_cast<RstWrite*>(w.get())->write() != 0) {
        }
    });
    ASSERT_TRUE(write_page(m, gray_page(150, 100), &thumb));
    m->end_file();
    ASSERT_EQ(m->page_records().size(), 2u);
    EXPECT_EQ(m->thumbnail_records().size(), 2u);
    EXPECT_EQ(m->page_records()[1].lists[0].front().number, 12);
    EXPECT_EQ(m->longest_run_without_thumbnail(), 0);
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    RstWritePDFManager::set_clock(nullptr);
    EXPECT_EQ(value_after(storage_bytes(storage), "/N "), 2);
}

// The hint tables are written before the pages from the predicted lengths:
// a page that comes out otherwise fails the document instead of leaving
// tables that lie.
TEST_F(WritePdfLinearReports, AnObjectLongerThanPredictedFailsTheDocument) {
    kv::test::TempDir tmp("kvlin");
    kv::test::ScopedEnv env;
    env.set("TMPDIR", tmp.path());
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage unused;
    auto* first = static_cast<RstWritePDFGetLinearInfoManager*>(
        RstWritePDFManager::create(&unused, nullptr, true));
    RstWritePDFOption option(0, 200, false, 75, 0, 0);
    ASSERT_TRUE(write_page(first, gray_page(200, 100), &option));
    first->end_file();
    std::vector<RstPDFLinearPage> pages = first->page_records();
    pages[0].lists[0][1].length += 1; // the contents
    std::unique_ptr<FileInputStorage> read_back = first->read_back();
    ASSERT_TRUE(read_back);
    FileInputStorage& input = *read_back;
    MemoryOutputStorage storage;
    RstWritePDFConvertLinearManager* second =
        RstWritePDFConvertLinearManager::create(&storage, pages, {}, 1, nullptr);
    ASSERT_NE(second, nullptr);
    RstWritePDFKuqOption kuq(200, false, 0);
    auto* w = static_cast<RstWritePDFMRC*>(
        RstWritePDFMRC::create(RstReadPDFToMRCCanvas::create(&input, 1), second, nullptr, &kuq));
    ASSERT_NE(w, nullptr);
    w->set_rewrite(true);
    reports().clear();
    EXPECT_EQ(w->write(), 0);
    EXPECT_EQ(w->status(), RST_E_BROKEN);
    w->end();
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().front(),
              codec_test::Report(RST_E_BROKEN, "RstWritePDFConvertLinearManager::end_page()"));
    EXPECT_FALSE(second->close());
    EXPECT_EQ(RstWriteMultiPageManager::release(second), RST_E_BROKEN);
    // Without its main cross-reference section.
    EXPECT_EQ(storage_bytes(storage).find("xref\n0 "), std::string::npos);
    input.close();
    RstWriteMultiPageManager::release(first);
    RstWritePDFManager::set_clock(nullptr);
}

} // namespace
