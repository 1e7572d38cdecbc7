// Signed documents through the PDF writer's own entry points (the document
// manager's create and the page writers), judged by pdfsig, qpdf, pdfinfo and
// pdfimages: the signature, the pages, the information texts, the signing
// time, the refusals, and the private folder of temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/pdf/signing/pki_certificate.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_fmt.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "imaging/pdf/write_pdf_mrc.h"
#include "imaging/pdf/write_pdf_mrc_fmt.h"
#include "platform/crypto/crypto_control.h"
#include "platform/crypto/win32_crypt.h"
#include "tests/support/files.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

namespace {

using namespace pdf_test;
namespace fs = std::filesystem;

// 2026-03-14 01:15:07 UTC, and a summer moment: 2026-07-14 15:30:05 UTC.
constexpr std::time_t kWinter = 1773450907;
constexpr std::time_t kSummer = 1784043005;
constexpr std::time_t kJanuary = 1768478400; // 2026-01-15 12:00:00 UTC
// fixed_now() takes no argument, so a test chooses the signing time through this variable. SetUp()
// puts kWinter back, which keeps one test's time out of the next.
std::time_t g_now = kWinter;
std::time_t fixed_now() {
    return g_now;
}

// Lists one level only. An empty result for the work folder shows that neither a private folder
// nor a loose temporary file stayed behind. The folder itself has to exist, since the iterator
// throws otherwise.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// Fixture of the signing tests. It fills the certificate stores with the trusted chain and a leaf
// that has its key, stops both clocks, and keeps two folders apart: `work_` for what the writer
// creates while it runs, `dir_` for the finished files the tools read. A test takes settings from
// signed_info(), makes a manager with them, sends pages through drive(), releases the manager and
// then judges the saved file.
class SignedPdf : public codec_test::QuietReports {
protected:
    // The base goes first, then the stores, since a certificate signs only when the store holds
    // its key. The signing time and the document's creation date have separate clocks, and both
    // are fixed so that the tests can compare exact texts.
    void SetUp() override {
        codec_test::QuietReports::SetUp();
        stores_.add_trust();
        stores_.add_with_key("leaf_good");
        cert_ = pki_.der("leaf_good");
        RstWritePDFFmtManager::set_signing_clock(&fixed_now);
        RstWritePDFManager::set_clock(&fixed_time);
        g_now = kWinter;
    }
    // The clocks are set on the classes and not on a manager, so they would outlive the fixture if
    // they were not taken off here. The base is torn down last, the reverse of SetUp().
    void TearDown() override {
        RstWritePDFFmtManager::set_signing_clock(nullptr);
        RstWritePDFManager::set_clock(nullptr);
        codec_test::QuietReports::TearDown();
    }

    // Signing settings over the given certificate, temporary files in the
    // test's work folder.
    RstPDFInfo signed_info(const std::vector<uint8_t>* der = nullptr) {
        // Without an argument the settings sign with leaf_good, the one certificate SetUp() gives
        // a key.
        const std::vector<uint8_t>& bytes = der ? *der : cert_;
        // The settings carry only a plain pointer to this storage, so the fixture owns it. A
        // further call replaces it and leaves settings returned earlier without a certificate to
        // read: finish with one document's settings before asking for the next.
        cert_storage_ = std::make_unique<ByteArrayInputStorage>(bytes.data(), int(bytes.size()));
        RstWritePDFSigOption sig;
        sig.certificate = cert_storage_.get();
        sig.work_directory = work_.path();
        sig.words[0] = 0; // no revocation check: the shared PKI's servers are not served
        RstPDFInfo info(&sig);
        return info;
    }

    // The first failure reported, as (code, text).
    codec_test::Report first_failure() {
        // Codes of zero and below are failures, positive ones are not, and {1, ""} stands for no
        // failure. The earliest is returned because later reports may only be consequences of it.
        // Tests that provoke several failures clear reports() in between, or they would meet the
        // old one again.
        for (const auto& r : reports()) {
            if (r.first <= 0) {
                return r;
            }
        }
        return {1, ""};
    }

    // Writes into `dir_` and not the work folder, so that saving a document does not disturb the
    // checks that the work folder is empty.
    std::string save(const std::string& name, MemoryOutputStorage& s) {
        const std::string bytes = storage_bytes(s);
        const std::string path = dir_.file(name);
        kv::test::write_bytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return path;
    }

    // The zone is fixed because pdfsig prints the signing time as local time; in UTC kWinter reads
    // 01:15:07 wherever the test runs. -nocert leaves out the validation of the certificate, so
    // the answer is about the signature alone. Both output streams are joined and the exit code is
    // not looked at: callers search the text and print it when a check fails.
    std::string pdfsig(const std::string& path) {
        kv::test::ToolOptions o;
        o.env = {{"TZ", "UTC"}};
        kv::test::ToolResult r = kv::test::run_tool({"pdfsig", "-nocert", path}, o);
        return r.out + r.err;
    }

    // Drives a page writer to its end and ends it; false when it was refused.
    static bool drive(RstWrite* writer) {
        // Page writers are made by create() calls that return null on refusal, so the result can
        // be passed straight in.
        if (!writer) {
            return false;
        }
        // end() must come after the page has been driven to its end; ended earlier, a writer
        // leaves its page open and the document is cancelled, as the last test of this file shows.
        rst_drive_writer(*writer);
        writer->end();
        return true;
    }

    const kv::test::TestPki& pki_ = kv::test::TestPki::shared();
    // Built from `pki_`, so it has to stay declared after it.
    kv::test::PkiStores stores_{pki_};
    kv::test::TempDir dir_{"kvpdffmt"};
    kv::test::TempDir work_{"kvpdfwork"};
    std::vector<uint8_t> cert_;
    // Keeps alive the storage that the settings of the latest signed_info() call point to.
    std::unique_ptr<ByteArrayInputStorage> cert_storage_;
};

TEST_F(SignedPdf, JpegAndMmrPagesThroughRstWritePDFPassPdfsigAndQpdf) {
    REQUIRE_TOOLS("pdfsig", "qpdf", "pdfimages", "pdfinfo");
    RstPDFInfo info = signed_info();
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    ASSERT_NE(manager, nullptr) << first_failure().second;
    // The general create() picks the signing manager by itself when the settings carry a
    // signature. This check also covers the static_cast on the next line.
    ASSERT_NE(dynamic_cast<RstWritePDFFmtManager*>(manager), nullptr);
    const std::string folder = static_cast<RstWritePDFFmtManager*>(manager)->folder().path();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner may enter the folder, because the temporary files of a document lie there
    // while it is being written.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(work_.path()));

    const Page colour = rgb_page(600, 450);
    const Page bilevel = bilevel_page(800, 600, false);
    // The first number chooses the coding and the second the resolution: the rows at the end of
    // the test show 4 at 150 as JPEG with 150 ppi, and 3 at 200 as CCITT with 200 ppi.
    const RstWritePDFOption jpeg(4, 150, false, 75, 0, 0);
    const RstWritePDFOption mmr(3, 200, false, 75, 0, 0);
    EXPECT_TRUE(drive(RstWritePDF::create(colour.reader(), manager, &jpeg)));
    EXPECT_TRUE(drive(RstWritePDF::create(bilevel.reader(), manager, &mmr)));
    // Closing by hand ends the file while the manager still exists, so its status and the removal
    // of the folder can be checked before release() takes the manager away. release() then returns
    // the same status, 1.
    EXPECT_TRUE(manager->close());
    EXPECT_EQ(manager->end_status(), 1);
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes with the file's end";
    EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
    // 1 is the code first_failure() gives when nothing failed; the text after it is printed only
    // if something did.
    EXPECT_EQ(first_failure().first, 1) << first_failure().second;
    EXPECT_TRUE(entries(work_.path()).empty());

    const std::string path = save("signed.pdf", storage);
    const std::string sig = pdfsig(path);
    EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
    EXPECT_NE(sig.find("Signing Time: Mar 14 2026 01:15:07"), std::string::npos) << sig;
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), "2");
    std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].encoding, "jpeg");
    EXPECT_EQ(rows[0].color, "rgb");
    EXPECT_EQ(rows[0].width, 600);
    EXPECT_EQ(rows[0].x_ppi, 150);
    EXPECT_EQ(rows[1].encoding, "ccitt");
    EXPECT_EQ(rows[1].bits, 1);
    EXPECT_EQ(rows[1].x_ppi, 200);
}

// A page is coded alike signed and unsigned: the JPEG streams pdfimages
// takes out of both documents are the same bytes.
TEST_F(SignedPdf, PagesAreCodedAsTheUnsignedWriterCodesThem) {
    REQUIRE_TOOLS("pdfimages");
    const Page colour = rgb_page(600, 450), grey = gray_page(300, 200);
    const RstWritePDFOption jpeg(4, 150, false, 75, 0, 0);
    // Indexed by document, then by page: images[0] is the unsigned file and images[1] the signed
    // one, each with the colour page at 0 and the grey page at 1.
    std::vector<std::vector<std::vector<uint8_t>>> images;
    for (bool signing : {false, true}) {
        // Default settings hold no signature, so the same create() call gives the ordinary writer
        // in the first round.
        RstPDFInfo info = signing ? signed_info() : RstPDFInfo();
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().second;
        EXPECT_TRUE(drive(RstWritePDF::create(colour.reader(), manager, &jpeg)));
        EXPECT_TRUE(drive(RstWritePDF::create(grey.reader(), manager, &jpeg)));
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
        const std::string name = signing ? "signed" : "plain";
        const std::string path = save(name + ".pdf", storage);
        // With -j, pdfimages saves a JPEG stream as it lies in the file, without coding it again,
        // so comparing the files compares what the writers coded. It numbers them from 000 after
        // the given root, which gives plain-000.jpg and plain-001.jpg.
        kv::test::ToolResult r = kv::test::run_tool({"pdfimages", "-j", path, dir_.file(name)});
        ASSERT_TRUE(r.ok()) << r.err;
        images.push_back({kv::test::read_bytes(dir_.file(name + "-000.jpg")),
                          kv::test::read_bytes(dir_.file(name + "-001.jpg"))});
        // Two empty results would compare equal below, so emptiness is ruled out first.
        ASSERT_FALSE(images.back()[0].empty());
        ASSERT_FALSE(images.back()[1].empty());
    }
    // Compared inside EXPECT_TRUE, so that a mismatch prints the page's name and not two whole
    // JPEG files.
    EXPECT_TRUE(images[0][0] == images[1][0]) << "the colour page";
    EXPECT_TRUE(images[0][1] == images[1][1]) << "the grey page";
}

// A page writer refused before its page starts leaves the document as it
// was: the pages before and after it make a complete file.
TEST_F(SignedPdf, ARefusedPageLeavesTheDocument) {
    REQUIRE_TOOLS("pdfsig", "qpdf");
    RstPDFInfo info = signed_info();
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    ASSERT_NE(manager, nullptr) << first_failure().second;
    const Page gray = gray_page(300, 200);
    const Page bilevel = bilevel_page(300, 200, false);
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    // Coding 0 is what the signing writer turns down for this page; the reader and the manager are
    // otherwise as in a page it accepts.
    const RstWritePDFOption uncompressed(0, 100, false, 75, 0, 0);
    EXPECT_TRUE(drive(RstWritePDF::create(gray.reader(), manager, &jpeg)));
    RstRoot* reader = bilevel.reader();
    EXPECT_EQ(RstWritePDF::create(reader, manager, &uncompressed), nullptr);
    EXPECT_EQ(first_failure(),
              codec_test::Report(RST_E_INVALID, "RstWritePDFFmt::verify_condition()"));
    // The refused create() did not take the reader, so it is still the test's to end.
    reader->end();
    // A page after the refusal shows that the manager was not left in a failed state. Together
    // with the page before it, that makes the two pages counted below.
    EXPECT_TRUE(drive(RstWritePDF::create(gray.reader(), manager, &jpeg)));
    EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
    const std::string path = save("refused.pdf", storage);
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), "2");
    EXPECT_NE(pdfsig(path).find("Signature is Valid."), std::string::npos);
}

TEST_F(SignedPdf, PalettePageBecomesColourJpeg) {
    REQUIRE_TOOLS("qpdf", "pdfimages");
    // An indexed page is labelled with its colormap's colour type.
    Page indexed = gray_page(300, 200);
    // The pixels stay one byte each, now read as indices into the map below, while the label says
    // RGB.
    indexed.header.color_type = rst_color_type_rgb();
    std::vector<uint8_t> map(256 * 3);
    for (int i = 0; i < 256; ++i) {
        // Red rises and green falls with the index while blue stays put: index 10 becomes (10,
        // 245, 128). The map needs three bytes for each of its 256 entries, since a pixel byte can
        // hold any of those indices.
        map[size_t(i) * 3] = uint8_t(i);
        map[size_t(i) * 3 + 1] = uint8_t(255 - i);
        map[size_t(i) * 3 + 2] = 128;
    }
    indexed.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256, map.data()));
    RstPDFInfo info = signed_info();
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    ASSERT_NE(manager, nullptr) << first_failure().second;
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    EXPECT_TRUE(drive(RstWritePDF::create(indexed.reader(), manager, &jpeg)))
        << first_failure().second;
    EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
    const std::string path = save("palette.pdf", storage);
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].color, "rgb");
    // Three components show that the indices were looked up in the map before coding; a page of
    // bare indices would have one.
    EXPECT_EQ(rows[0].components, 3);
    EXPECT_EQ(rows[0].bits, 8);
    EXPECT_EQ(rows[0].encoding, "jpeg");
}

// Runs the same page twice, with the intermediate stream kept out of a file and then written to
// one, and expects a valid signed document both times.
TEST_F(SignedPdf, MrcPageGoesAsAnImsStreamWhoseFileGoesWithTheNode) {
    REQUIRE_TOOLS("pdfsig", "qpdf", "pdfimages");
    for (int word9 : {0, 1}) {
        SCOPED_TRACE(word9);
        RstPDFInfo info = signed_info();
        // 0 keeps the page's stream out of a file, so ims_path() is empty; 1 puts it into a file
        // of the document's private folder.
        info.signature.words[7] = word9;
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().first << first_failure().second;
        auto* fmt = static_cast<RstWritePDFFmtManager*>(manager);

        const MrcRasters& r = mrc_rasters();
        // A white page of 1700 x 2200 pixels. The boxes below give first and last column, then
        // first and last row, with both ends counted: {0, 1699, 0, 2199} is the whole page, and
        // {100, 1099, 200, 399} is 1000 pixels wide and 200 high.
        auto* canvas = RstMRCCanvas::create(
            1700, 2200, RstMRCCanvas::ConstantColor({255, 255, 255}, rst_color_type_rgb(), 8));
        canvas->objects = {
            RstMRCCanvas::UnmaskedImage::create(r.picture.reader(), {0, 1699, 0, 2199}),
            RstMRCCanvas::MaskedColor::create(
                RstMRCCanvas::ConstantColor({0}, rst_color_type_gray(), 8),
                kv::test::raster_reader(r.stencil), {100, 1099, 200, 399})};
        const RstWritePDFKuqOption option(200, false, 0);
        // The MRC page writer hands a signing document's page over.
        RstWrite* node = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
        // The writer is asked for by its signing type, since the call returns the general one; a
        // null here means either a refusal or a page that was not handed over.
        auto* writer = dynamic_cast<RstWritePDFMRCFmt*>(node);
        ASSERT_NE(writer, nullptr) << first_failure().second;
        // Copied now, because the writer is gone after end() and the file's removal is checked
        // after that.
        const std::string file = writer->ims_path();
        if (word9) {
            EXPECT_EQ(fs::path(file).parent_path(), fs::path(fmt->folder().path()));
            // The manager's task number is part of the name.
            EXPECT_EQ(fs::path(file).filename().string(),
                      "tmprstpdfims" + std::to_string(fmt->task_number()));
            EXPECT_TRUE(fs::exists(file));
        } else {
            EXPECT_TRUE(file.empty());
        }
        rst_drive_writer(*writer);
        // State 3 is that of a page driven to its end; it has to be read before end(), which
        // finishes with the writer.
        EXPECT_EQ(writer->state(), 3);
        writer->end();
        if (word9) {
            EXPECT_FALSE(fs::exists(file)) << "removed with the node";
        }
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1) << first_failure().second;
        const std::string path = save("mrc.pdf", storage);
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
        const std::string sig = pdfsig(path);
        EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
        std::vector<kv::test::PdfImageRow> rows = kv::test::pdf_image_list(path);
        // The picture and the stencil make at least two images. The number is left open above
        // that, and only the first, the picture, is held to a coding.
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].encoding, "jpeg");
    }
}

// Every temporary file of a document (the appearance copy, an MRC page's IMS
// stream, the library's own) lies in the work folder whatever its length.
TEST_F(SignedPdf, AWorkFolderOf200CharactersSigns) {
    REQUIRE_TOOLS("pdfsig", "qpdf");
    std::string folder = work_.path();
    // Each round adds a slash and up to 40 letters, and the last is cut to land on 200: from 170
    // characters it adds the slash and 29 letters. Short components keep each name well below the
    // length a file system allows, so only the whole path is long.
    while (folder.size() < 200) {
        folder += "/" + std::string(std::min<size_t>(40, 199 - folder.size()), 'w');
    }
    ASSERT_EQ(folder.size(), 200u);
    fs::create_directories(folder);
    // The settings below turn on the appearance image as well as the stream file of the MRC page,
    // so that both kinds of temporary file are created under the long path in one document.
    const std::string jpeg = jpeg_bytes(rgb_page(120, 60), 75);
    ByteArrayInputStorage image(jpeg.data(), int(jpeg.size()));
    RstPDFInfo info = signed_info();
    info.signature.work_directory = folder;
    info.signature.appearance = &image;
    info.signature.words[2] = 1;
    info.signature.words[5] = 4000, info.signature.words[6] = 2000;
    info.signature.words[7] = 1; // the MRC page's stream in a file
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    ASSERT_NE(manager, nullptr) << first_failure().first << first_failure().second;
    const RstWritePDFOption option(4, 100, false, 75, 0, 0);
    EXPECT_TRUE(drive(RstWritePDF::create(gray_page(400, 300).reader(), manager, &option)));
    const Page picture = rgb_page(300, 200);
    auto* canvas = RstMRCCanvas::create(
        300, 200, RstMRCCanvas::ConstantColor({255, 255, 255}, rst_color_type_rgb(), 8));
    canvas->objects = {RstMRCCanvas::UnmaskedImage::create(picture.reader(), {0, 299, 0, 199})};
    const RstWritePDFKuqOption mrc(100, false, 0);
    EXPECT_TRUE(drive(RstWritePDFMRC::create(canvas, manager, nullptr, &mrc)));
    EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1) << first_failure().second;
    // Looks into the deep folder itself: `work_` still holds the directories made above and would
    // not be empty.
    EXPECT_TRUE(entries(folder).empty());
    const std::string path = save("long-folder.pdf", storage);
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    const std::string sig = pdfsig(path);
    EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
}

// A signing document in a child process that reports its private folder and
// then waits to be killed.
class DocumentInAChild {
public:
    // Returns once the child has reported, so the document is open when the test goes on. The
    // child never leaves this constructor: it runs no destructors, and its folder stays as a
    // killed run leaves it. When the pipe, the fork or the document fails, folder() is empty,
    // which the test checks before it uses the path.
    explicit DocumentInAChild(const RstPDFInfo& info) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            MemoryOutputStorage storage;
            RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
            auto* fmt = dynamic_cast<RstWritePDFFmtManager*>(manager);
            const std::string folder = fmt ? fmt->folder().path() : "";
            // The path goes through the pipe as bare bytes. Closing the write end afterwards is
            // what marks its end for the parent, as the child itself stays alive.
            if (::write(fds[1], folder.data(), folder.size()) < 0) {
                ::_exit(1);
            }
            ::close(fds[1]);
            // pause() returns when a signal has been handled, so it is called again; only the
            // SIGKILL of kill() ends the child.
            for (;;) {
                ::pause();
            }
        }
        ::close(fds[1]);
        char buf[512];
        // Reads until the end of the pipe, since a path may arrive in pieces. The parent has
        // closed its own write end just before; with that still open the loop would wait forever.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
            folder_.append(buf, size_t(n));
        }
        ::close(fds[0]);
    }
    ~DocumentInAChild() { kill(); }
    void kill() {
        // The check matters beyond a second call: ::kill() with -1 would signal every process the
        // user may signal. Setting `pid_` back to -1 lets the destructor call kill() again after a
        // test has done so.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            // Waiting makes the child truly gone on return, not merely signalled, so what follows
            // can rely on its document having no living owner.
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    const std::string& folder() const { return folder_; }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

// Moves both times of a path back by the given seconds. A link is aged itself and not what it
// points to, so the test ages the target separately.
void age(const std::string& path, int seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A run killed with its document open leaves its private folder; the next
// document made in the same work folder removes it once it has been left
// alone a minute, and nothing else of that folder: a live document's private
// folder, a fresh one, another user's, a file, a link and other names stay.
TEST_F(SignedPdf, TheNextDocumentRemovesTheFoldersOfKilledRuns) {
    const RstPDFInfo info = signed_info();
    // Both children work in the same folder from the same settings; they differ only in that one
    // is killed before the next document is made.
    DocumentInAChild killed(info), live(info);
    ASSERT_FALSE(killed.folder().empty());
    ASSERT_FALSE(live.folder().empty());
    killed.kill();
    ASSERT_TRUE(fs::is_directory(killed.folder())) << "kill -9 leaves the folder";
    const std::string work = work_.path();
    kv::test::TempDir elsewhere("kvpdfaside");
    // The order matters, as the lines below refer to these by index: 0 the live document's, 1
    // fresh, 2 a plain file, 3 a name with a dash, 4 a name with seven characters after the prefix
    // where the others have six, 5 a link, 6 another user's.
    const std::vector<std::string> stay = {live.folder(),           work + "/rstpdfFRESH1",
                                           work + "/rstpdfFILE01",  work + "/rstpdf-keep1",
                                           work + "/rstpdfSEVEN12", work + "/rstpdfLINK01",
                                           work + "/rstpdfOTHER1"};
    fs::create_directories(stay[1]);
    kv::test::write_bytes(stay[2], {1});
    fs::create_directories(stay[3]);
    fs::create_directories(stay[4]);
    fs::create_symlink(elsewhere.path(), stay[5]);
    fs::create_directories(stay[6]);
    // Only root can give a folder away. Without that, entry 6 is an ordinary old folder of the
    // test's own user, and its check is left out further down.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(stay[6].c_str(), 65534, 65534), 0);
    }
    // 120 seconds is past the minute that must go by. stay[1] is missing from this list on
    // purpose: its recent time is the one thing that protects it. The ageing comes after
    // everything has been created, since making an entry sets its times anew.
    for (const std::string& p : {killed.folder(), live.folder(), stay[2], stay[3], stay[4], stay[5],
                                 stay[6], elsewhere.path()}) {
        age(p, 120);
    }
    {
        // Making the manager is enough to clear the work folder; no page is written, so the status
        // of the release is of no interest here.
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().second;
        RstWriteMultiPageManager::release(manager);
    }
    EXPECT_FALSE(fs::exists(killed.folder()));
    for (size_t i = 0; i < stay.size(); ++i) {
        if (i == 6 && !root) {
            continue;
        }
        // Asks about the entry itself: a plain exists() would follow the link and tell of its
        // target instead.
        EXPECT_TRUE(fs::exists(fs::symlink_status(stay[i]))) << stay[i];
    }
    // Removing the link's target through the link would be as wrong as removing the link.
    EXPECT_TRUE(fs::is_directory(elsewhere.path()));
    live.kill();
}

TEST_F(SignedPdf, CreatorAndProducerTexts) {
    REQUIRE_TOOLS("pdfinfo");
    // Both fields of the file get one text: the creator if there is one, else the producer, else
    // the library's own. In the last case the producer "X" therefore appears nowhere.
    struct Case {
        const char* creator;
        const char* producer;
        const char* expected;
    } cases[] = {
        {"", "X", "X"},
        {"", "", "RST-3.7.2.1(with static runtime-lib)-kovl"},
        {"ZT Pelvorant", "X", "ZT Pelvorant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RstPDFInfo info = signed_info();
        info.Creator = c.creator;
        info.Producer = c.producer;
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().second;
        const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
        EXPECT_TRUE(drive(RstWritePDF::create(gray_page(200, 100).reader(), manager, &jpeg)));
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
        const std::string path = save("texts.pdf", storage);
        EXPECT_EQ(kv::test::pdf_info_field(path, "Creator"), c.expected);
        EXPECT_EQ(kv::test::pdf_info_field(path, "Producer"), c.expected);
    }
}

TEST_F(SignedPdf, SigningTimeIsLocalTimeWithTheSummerOffset) {
    REQUIRE_TOOLS("pdfsig");
    kv::test::ScopedEnv env;
    env.set("TZ", "America/New_York");
    // The C library keeps the zone it has worked out, so a change of TZ counts only after tzset();
    // the same holds when it is unset at the end.
    tzset();
    // Worked out from UTC: 15:30:05 in July less four hours is 11:30:05, and 12:00:00 in January
    // less five is 07:00:00. The offset written after the time has to change with the season too.
    struct Case {
        std::time_t now;
        const char* stamp;
    } cases[] = {
        {kSummer, "/M(D:20260714113005-04'00')"},
        {kJanuary, "/M(D:20260115070000-05'00')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        // Set before the document is made, so that the time is right whenever the writer asks for
        // it.
        g_now = c.now;
        RstPDFInfo info = signed_info();
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().second;
        const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
        EXPECT_TRUE(drive(RstWritePDF::create(gray_page(200, 100).reader(), manager, &jpeg)));
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
        const std::string pdf = storage_bytes(storage);
        EXPECT_NE(pdf.find(c.stamp), std::string::npos);
        // pdfsig() runs the tool under a zone of its own, so the New York setting does not reach
        // it; the local stamp was already checked in the raw bytes above.
        const std::string sig = pdfsig(save("time.pdf", storage));
        EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
    }
    env.unset("TZ");
    tzset();
}

TEST_F(SignedPdf, AppearanceImage) {
    REQUIRE_TOOLS("pdfsig", "qpdf");
    const Page picture = rgb_page(120, 60);
    const std::string jpeg = jpeg_bytes(picture, 75);
    // A whole 4 x 4 RGB PNG file: the library draws JPEG appearances only.
    static const char kPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52"
                               "\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00\x00\x26\x93\x09"
                               "\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\x68\x70\x50\x80"
                               "\x23\x06\xe2\x38\x00\x72\x43\x0e\x01\xac\x82\xf5\xbd\x00\x00\x00"
                               "\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The length is passed because the data holds zero bytes; the 1 taken off is the terminator
    // the compiler adds to the literal.
    const std::string png(kPng, sizeof kPng - 1);
    {
        // The settings hold only a pointer to the image storage, so it is declared first and lives
        // until the document has been released.
        ByteArrayInputStorage image(jpeg.data(), int(jpeg.size()));
        RstPDFInfo info = signed_info();
        info.signature.appearance = &image;
        info.signature.words[2] = 1;                                    // page
        info.signature.words[3] = 1000, info.signature.words[4] = 1000; // x, y
        info.signature.words[5] = 4000, info.signature.words[6] = 2000; // size
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().first << first_failure().second;
        auto* fmt = static_cast<RstWritePDFFmtManager*>(manager);
        // The image is copied into the private folder as soon as the manager is made, under a name
        // that ends in the task number, and goes with that folder at the end.
        EXPECT_TRUE(
            fs::exists(fmt->folder().file("tmprstpdfsig" + std::to_string(fmt->task_number()))));
        const RstWritePDFOption option(4, 100, false, 75, 0, 0);
        EXPECT_TRUE(drive(RstWritePDF::create(gray_page(400, 300).reader(), manager, &option)));
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
        EXPECT_TRUE(entries(work_.path()).empty());
        const std::string path = save("appearance.pdf", storage);
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
        const std::string sig = pdfsig(path);
        EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
        EXPECT_NE(storage_bytes(storage).find("/AP"), std::string::npos);
    }
    {
        // The reports are not cleared here: the first block must have finished without a failure,
        // or first_failure() would return that one. The PNG is recognised as an image and then
        // refused, and the private folder already made is removed again.
        ByteArrayInputStorage image(png.data(), int(png.size()));
        RstPDFInfo info = signed_info();
        info.signature.appearance = &image;
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(),
                  codec_test::Report(RST_E_HEADER, "RstWritePDFFmtManager::start_file()"));
        EXPECT_TRUE(entries(work_.path()).empty()) << "no private folder stays";
    }
    {
        // Bytes of no image format: the probe gives nothing.
        reports().clear();
        const std::string text = "not an image at all";
        ByteArrayInputStorage image(text.data(), int(text.size()));
        RstPDFInfo info = signed_info();
        info.signature.appearance = &image;
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(),
                  codec_test::Report(RST_E_NOMEM, "RstWritePDFFmtManager::start_file()"));
        EXPECT_TRUE(entries(work_.path()).empty()) << "no private folder stays";
    }
}

TEST_F(SignedPdf, CertificateRefusals) {
    std::vector<uint8_t> revoked = pki_.der("leaf_revoked");
    std::vector<uint8_t> nokey = pki_.der("leaf_nokey");
    // The revoked leaf is judged from local lists, so the intermediate and its revocation list
    // must be in the stores before the first case runs.
    stores_.add("CA", "inter");
    stores_.add_crl("inter");
    struct Case {
        const char* name;
        const std::vector<uint8_t>* der;
        // Goes into words[0], the kind of revocation check. The second case needs none, because
        // the missing key is reason enough to refuse.
        int mode;
        codec_test::Report expected;
    } cases[] = {
        {"revoked, local lists", &revoked, 1, {-406, "PkiCertInfo::verify_for_sign()"}},
        {"no private key", &nokey, 0, {-402, "PkiCertInfo::verify_for_sign()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports().clear();
        RstPDFInfo info = signed_info(c.der);
        info.signature.words[0] = c.mode;
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(), c.expected);
        // The refusal comes before the first byte of the file, so the caller's storage is
        // untouched.
        EXPECT_EQ(storage.size(), 0);
    }
    {
        // The environment check fails: result 4.
        reports().clear();
        RstPDFInfo info = signed_info();
        // Makes the named call fail while this object exists, so it is created just before the
        // manager and ends with the block.
        kv::crypto::FailCall fail("CryptAcquireContextA", kv::win32::NTE_PROVIDER_DLL_FAIL);
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(), codec_test::Report(-400, "PkiCertInfo::create()"));
    }
    {
        reports().clear();
        RstPDFInfo info = signed_info();
        // Taken out after signed_info() has filled the settings in, so that the missing
        // certificate is the only difference from settings that sign.
        info.signature.certificate = nullptr;
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(),
                  codec_test::Report(RST_E_INVALID, "RstWritePDFFmtManager::verify_certificate()"));
    }
    EXPECT_TRUE(entries(work_.path()).empty());
}

// The issuer's text reaches the signer whole, however long, and in the form
// the store's lookup reads back: both certificates sign.
TEST_F(SignedPdf, LongAndEncodedIssuerTextsSign) {
    REQUIRE_TOOLS("pdfsig");
    // The two issuers go through the same steps, each added to the root store together with a leaf
    // of its own that has a key, so the lookup by issuer has to find the right one.
    for (const char* ca : {"ca_long", "ca_numeric"}) {
        SCOPED_TRACE(ca);
        const std::string leaf = std::string("leaf_") + ca;
        stores_.add("ROOT", ca);
        stores_.add_with_key(leaf);
        reports().clear();
        // A named copy, because signed_info() reads the certificate through a pointer into these
        // bytes and they must last until the document is signed.
        const std::vector<uint8_t> der = pki_.der(leaf);
        RstPDFInfo info = signed_info(&der);
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr) << first_failure().second;
        const Page colour = rgb_page(64, 48);
        const RstWritePDFOption jpeg(4, 150, false, 75, 0, 0);
        EXPECT_TRUE(drive(RstWritePDF::create(colour.reader(), manager, &jpeg)));
        EXPECT_TRUE(manager->close());
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), 1);
        EXPECT_EQ(first_failure().first, 1) << first_failure().second;
        const std::string sig = pdfsig(save(leaf + ".pdf", storage));
        EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
    }
}

// A key anyone could read or swap signs nothing: the certificate counts as
// one without a key, and the refusal names the file to mend.
TEST_F(SignedPdf, KeysOthersCouldReadOrSwapAreRefused) {
    const std::string my = stores_.folder() + "/MY", key = my + "/leaf_good.key";
    // `spoil` changes one permission or owner, and `named` is the path the refusal has to mention:
    // the key file itself, or the folder when that is what others could change.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string named;
        bool needs_root;
    } cases[] = {
        {"a key of mode 0666", [&] { ::chmod(key.c_str(), 0666); }, key, false},
        {"a key the group may read", [&] { ::chmod(key.c_str(), 0640); }, key, false},
        {"a key another user owns", [&] { ::chown(key.c_str(), 65534, 65534); }, key, true},
        {"a MY folder of mode 0777", [&] { ::chmod(my.c_str(), 0777); }, my, false},
        {"a MY folder the group may write to", [&] { ::chmod(my.c_str(), 0775); }, my, false},
    };
    std::vector<std::string> told;
    // Collects the refusal messages in place of the sink in use, which is returned here and put
    // back at the end.
    auto previous = kv::crypto::set_refusal_sink([&](const std::string& m) { told.push_back(m); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Giving the key to another user takes root, so that case is skipped for others. The
        // remaining rounds first restore the owner, mode 0600 for the key and 0755 for the folder,
        // because the changes of earlier rounds would otherwise add up.
        if (c.needs_root && ::geteuid() != 0) {
            continue;
        }
        ::chmod(key.c_str(), 0600);
        ::chown(key.c_str(), ::geteuid(), ::getegid());
        ::chmod(my.c_str(), 0755);
        // The sound key and folder sign.
        {
            // Signing once with everything in order shows that the refusal below comes from this
            // round's change and not from something left over.
            reports().clear();
            RstPDFInfo info = signed_info();
            MemoryOutputStorage storage;
            RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
            ASSERT_NE(manager, nullptr) << first_failure().second;
            RstWriteMultiPageManager::release(manager);
        }
        c.spoil();
        // Emptied after the sound run, so that exactly one message, that of the refusal, is
        // expected below.
        told.clear();
        reports().clear();
        RstPDFInfo info = signed_info();
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
        EXPECT_EQ(first_failure(), codec_test::Report(-402, "PkiCertInfo::verify_for_sign()"));
        EXPECT_EQ(storage.size(), 0);
        ASSERT_EQ(told.size(), 1u);
        // The space after the path tells the folder from the key: a message about
        // ".../MY/leaf_good.key" holds ".../MY" too, but not followed by a space.
        EXPECT_NE(told[0].find(c.named + " "), std::string::npos) << told[0];
    }
    ::chmod(key.c_str(), 0600);
    ::chown(key.c_str(), ::geteuid(), ::getegid());
    ::chmod(my.c_str(), 0755);
    kv::crypto::set_refusal_sink(std::move(previous));
}

TEST_F(SignedPdf, FailuresFailTheDocumentAndLeaveNoTemporaryFile) {
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    {
        // An empty reader: the library meets the input's end before any
        // image header.
        RstPDFInfo info = signed_info();
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr);
        ByteArrayInputStorage empty("", 0);
        // The header promises a 200 x 100 gray JPEG, so the page writer is accepted and the
        // failure shows only when the bytes are asked for.
        RstRoot* reader = RstReadCode::create(
            &empty, RstHeader(200, 100, 8, 1, rst_color_type_gray(), RST_ENCODE_JPEG), 0, false);
        ASSERT_NE(reader, nullptr);
        RstWrite* writer = RstWritePDF::create(reader, manager, &jpeg);
        ASSERT_NE(writer, nullptr);
        // 0 is also what a finished page returns, so the return value does not tell a failure. The
        // report, close() and the status of release() do.
        EXPECT_EQ(writer->write(), 0);
        writer->end();
        EXPECT_EQ(first_failure(),
                  codec_test::Report(RST_E_UNSUPPORTED, "RstWritePDFFmtManager::process_data()"));
        EXPECT_FALSE(manager->close());
        EXPECT_LE(manager->end_status(), 0);
        EXPECT_LE(RstWriteMultiPageManager::release(manager), 0);
        EXPECT_TRUE(entries(work_.path()).empty());
    }
    {
        // A storage that takes fewer bytes than offered.
        reports().clear();
        RstPDFInfo info = signed_info();
        // 100 bytes are enough for the manager to be made but not for the page, so the failure
        // falls while page data is written.
        FullStorage storage(100);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr);
        // The result is left alone: the report and the status of release() are what must name the
        // storage failure.
        drive(RstWritePDF::create(gray_page(200, 100).reader(), manager, &jpeg));
        EXPECT_EQ(first_failure(),
                  codec_test::Report(RST_E_IO, "RstWritePDFFmtManager::process_data()"));
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), RST_E_IO);
        EXPECT_TRUE(entries(work_.path()).empty());
    }
}

// The end of the file fails (the last bytes find no room): release, close()
// and end_status() tell it, and the partial file is not passed as written.
TEST_F(SignedPdf, EndFailuresAreReportedByRelease) {
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    {
        RstPDFInfo info = signed_info();
        // A limit of 1 GiB, far above this document's size, is in effect none until it is lowered
        // below.
        FullStorage storage(1 << 30);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(drive(RstWritePDF::create(gray_page(200, 100).reader(), manager, &jpeg)));
        // Leaves room for ten more bytes. The page is already stored, so the failure can only fall
        // in the closing part of the file that close() writes.
        storage.set_limit(storage.size() + 10);
        EXPECT_FALSE(manager->close());
        EXPECT_FALSE(manager->document_complete());
        EXPECT_EQ(manager->end_status(), RST_E_IO);
        // release() after a failed close() must repeat the first status and not turn it into
        // success; the status context keeps it as well.
        EXPECT_EQ(RstWriteMultiPageManager::release(manager), RST_E_IO);
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
        EXPECT_TRUE(entries(work_.path()).empty());
    }
    {
        // A page left open (its writer ended before the page's end): the
        // document is cancelled.
        RstPDFInfo info = signed_info();
        MemoryOutputStorage storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
        ASSERT_NE(manager, nullptr);
        const Page page = gray_page(200, 100);
        RstWrite* writer = RstWritePDF::create(page.reader(), manager, &jpeg);
        ASSERT_NE(writer, nullptr);
        // A positive result means the page has begun and is not finished, which is the state that
        // ending the writer now has to turn into a failed document.
        EXPECT_GT(writer->write(), 0);
        writer->end();
        EXPECT_LE(RstWriteMultiPageManager::release(manager), 0);
    }
}

} // namespace
