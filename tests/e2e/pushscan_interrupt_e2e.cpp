// A scan stopped by the user or the system, for every format: the program
// is killed (SIGKILL) or asked to end (SIGTERM) while the scripted source
// holds it at the first page, in the middle of the third page and between the
// second and third pages. No file under a final name is ever incomplete (each
// opens whole in its peer: Pillow, djpeg with nothing to say, tiffinfo -D,
// qpdf --check, the Vmz tests' reader); after SIGTERM the pages scanned are
// kept (a document closed after its last complete page) and the program says
// "Failed to export the file." (4103); after SIGKILL a document has no name
// at all. On file systems without unnamed files the ".part" files a kill
// leaves go with the next run. The moments come from the source itself,
// which waits at a FIFO in the TWAIN call named.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/tests/vmz_oracle_support.h"
#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/fifo_hold.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;
namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

using Format = kv::e2e::PushScanButton;
constexpr const Format& kBmp = kv::e2e::kBmpButton;
constexpr const Format& kJpeg = kv::e2e::kJpegButton;
constexpr const Format& kTiff = kv::e2e::kTiffButton;
constexpr const Format& kPdf = kv::e2e::kPdfButton;
constexpr const Format& kVmz = kv::e2e::kVmzButton;

// Where the source holds the program, and the pages complete by then.
struct Moment {
    const char* what;
    const char* rule; // the scripted source's triplet, held
    int before;       // pages saved when the source is held there
    int after_term;   // pages an event stopped there keeps
};

const Moment kMoments[] = {
    {"at the first page", "IMAGE IMAGENATIVEXFER GET #1", 0, 1},
    {"in the middle of the third page", "IMAGE IMAGENATIVEXFER GET #3", 2, 3},
    {"between the second and third pages", "CONTROL PENDINGXFERS ENDXFER #2", 2, 2},
};

constexpr int kPages = 5;

// The files in the scans folder: the named ones and the hidden ones.
struct Left {
    std::vector<std::string> named, hidden;
};

Left FilesIn(const std::string& dir) {
    Left left;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        (name[0] == '.' ? left.hidden : left.named).push_back(name);
    }
    std::sort(left.named.begin(), left.named.end());
    std::sort(left.hidden.begin(), left.hidden.end());
    return left;
}

// How many pages the file holds when its peer reads it whole; -1 otherwise.
int PagesInPeer(const Format& f, const std::string& path, std::string* why) {
    if (f.ext == std::string("bmp")) {
        kv::test::PillowPage page = kv::test::pillow_read(path);
        *why = page.error;
        return page.ok ? 1 : -1;
    }
    if (f.ext == std::string("jpg")) {
        kv::test::ToolResult r = kv::test::run_tool({"djpeg", "-outfile", "/dev/null", path});
        *why = r.err;
        return r.ok() && r.err.empty() ? 1 : -1;
    }
    if (f.ext == std::string("tif")) {
        kv::test::ToolResult r = kv::test::run_tool({"tiffinfo", "-D", path});
        *why = r.err;
        if (!r.ok() || !r.err.empty())
            return -1;
        int n = 0;
        for (size_t at = r.out.find("TIFF Directory"); at != std::string::npos;
             at = r.out.find("TIFF Directory", at + 1))
            ++n;
        return n;
    }
    if (f.ext == std::string("pdf")) {
        kv::test::ToolResult r = kv::test::run_tool({"qpdf", "--check", path});
        *why = r.out + r.err;
        return r.ok() ? std::atoi(kv::test::pdf_info_field(path, "Pages").c_str()) : -1;
    }
    vmz_oracle::Result doc = vmz_oracle::read(path);
    *why = doc.error;
    return doc.ok ? int(doc.num("pages")) : -1;
}

// A sandbox whose source has kPages gray pages in its feeder and holds the
// program in `rule` at `fifo`.
void Prepare(PushScanSandbox& box, const std::string& rule, const std::string& fifo) {
    std::vector<std::string> script;
    std::string pending = "pending";
    for (int i = 0; i < kPages; ++i) {
        script.push_back("page " +
                         box.WriteGrayPage("p" + std::to_string(i) + ".pgm", 240, 180, i));
        pending += " " + std::to_string(kPages - 1 - i);
    }
    script.push_back(pending);
    if (!rule.empty())
        script.push_back("on " + rule + " hold=" + fifo);
    box.UseScriptedSource(script);
    box.WriteSettings(1, 1, 100, 3, box.scans()); // feeder, gray, 100 dpi, Letter
}

// The button pressed, as the dispatcher presses it, in the background.
std::unique_ptr<kv::test::BackgroundProcess> Press(const PushScanSandbox& box, const Format& f) {
    return box.PressInBackground(f.guid, "test:0");
}

void Interrupt(const Format& f, bool unnamed_files) {
    for (const Moment& m : kMoments) {
        for (int signal : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(std::string(f.name) + ", " +
                         (signal == SIGKILL ? "SIGKILL " : "SIGTERM ") + m.what +
                         (unnamed_files ? "" : ", .part files"));
            PushScanSandbox box;
            if (!unnamed_files)
                box.SetEnv("KV_PATHS_TEST_NO_TMPFILE", "1");
            kv::test::FifoHold hold(box.dir() + "/hold");
            Prepare(box, m.rule, hold.path());
            auto program = Press(box, f);
            ASSERT_TRUE(program->started());
            ASSERT_TRUE(hold.WaitHeld(120s, [&] { return program->running(); }))
                << "never held: " << kv::test::read_text(box.dir() + "/stderr.txt");
            // SIGTERM goes to the thread the source holds, the one that
            // scans: its handler has run before that thread goes on, so
            // the stop lands at the page boundary the table names. (A
            // signal taken by another thread is seen at most a page later.)
            if (signal == SIGTERM) {
                ASSERT_EQ(::syscall(SYS_tgkill, program->pid(), program->pid(), signal), 0);
            } else {
                ASSERT_EQ(::kill(program->pid(), signal), 0);
            }
            int exit_code;
            if (signal == SIGTERM) {
                // The event ends at the page boundary once the source goes on.
                ASSERT_TRUE(hold.Release(120s));
                exit_code = program->wait(120s);
                EXPECT_EQ(exit_code, 2) << kv::test::read_text(box.dir() + "/stderr.txt");
                EXPECT_EQ(box.Messages(), std::vector<int>{4103});
            } else {
                exit_code = program->wait(120s);
                EXPECT_EQ(exit_code, 128 + SIGKILL);
                EXPECT_TRUE(box.Messages().empty());
            }
            const Left left = FilesIn(box.scans());
            const int kept = signal == SIGTERM ? m.after_term : m.before;
            // Every file under a name is whole in its peer.
            const size_t files = f.document ? (signal == SIGTERM && kept > 0 ? 1 : 0) : kept;
            ASSERT_EQ(left.named.size(), files) << kv::test::read_text(box.dir() + "/stderr.txt");
            for (const std::string& name : left.named) {
                EXPECT_EQ(name.size(), std::string("yyMMddhhmmss-001.").size() + 3) << name;
                std::string why;
                EXPECT_EQ(PagesInPeer(f, box.scans() + "/" + name, &why), f.document ? kept : 1)
                    << name << ": " << why;
            }
            // Hidden files: none after SIGTERM; after SIGKILL only the ".part"
            // of what was being written, on that road.
            if (signal == SIGTERM || unnamed_files) {
                EXPECT_TRUE(left.hidden.empty()) << left.hidden.front();
            } else {
                for (const std::string& name : left.hidden)
                    EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
                EXPECT_LE(left.hidden.size(), 1u);
            }
        }
    }
}

class PushScanInterruptE2E : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS("python3", "djpeg", "tiffinfo", "qpdf", "pdfinfo"); }
};

TEST_F(PushScanInterruptE2E, Bmp) {
    Interrupt(kBmp, true);
}
TEST_F(PushScanInterruptE2E, Jpeg) {
    Interrupt(kJpeg, true);
}
TEST_F(PushScanInterruptE2E, Tiff) {
    Interrupt(kTiff, true);
}
TEST_F(PushScanInterruptE2E, Pdf) {
    Interrupt(kPdf, true);
}
TEST_F(PushScanInterruptE2E, Vmz) {
    Interrupt(kVmz, true);
}
TEST_F(PushScanInterruptE2E, WithPartFiles) {
    for (const Format* f : {&kBmp, &kJpeg, &kTiff, &kPdf, &kVmz})
        Interrupt(*f, false);
}

// The output folder taken away while a document is being scanned: before
// its first page arrives, in the middle of the third page, and between the
// second and third pages (the source held there). The page that follows
// fails, the program says "Failed to export the file." (4103) and ends with
// 2, and no document, whole or not, is written anywhere.
void TakeTheFolderAway(const Format& f) {
    const struct {
        const char* what;
        void (*change)(const std::string& scans);
        bool before_the_document; // the folder is there again when it starts
    } changes[] = {
        {"removed", [](const std::string& scans) { fs::remove_all(scans); }, false},
        {"replaced by a file",
         [](const std::string& scans) {
             fs::remove_all(scans);
             kv::test::write_text(scans, "a file where the folder was");
         },
         false},
        {"replaced by another folder",
         [](const std::string& scans) {
             fs::rename(scans, scans + ".old");
             fs::create_directory(scans);
         },
         true},
    };
    for (const auto& c : changes) {
        for (const Moment& m : kMoments) {
            // A folder put back before the first page is where the document
            // then goes, rightly.
            if (c.before_the_document && m.before == 0)
                continue;
            for (bool unnamed_files : {true, false}) {
                SCOPED_TRACE(std::string(f.name) + ", folder " + c.what + " " + m.what +
                             (unnamed_files ? "" : ", .part files"));
                PushScanSandbox box;
                if (!unnamed_files)
                    box.SetEnv("KV_PATHS_TEST_NO_TMPFILE", "1");
                kv::test::FifoHold hold(box.dir() + "/hold");
                Prepare(box, m.rule, hold.path());
                auto program = Press(box, f);
                ASSERT_TRUE(hold.WaitHeld(120s, [&] { return program->running(); }));
                c.change(box.scans());
                ASSERT_TRUE(hold.Release(120s));
                EXPECT_EQ(program->wait(120s), 2);
                EXPECT_EQ(box.Messages(), std::vector<int>{4103})
                    << kv::test::read_text(box.dir() + "/stderr.txt");
                // Nothing of the document anywhere in the sandbox.
                for (const auto& e : fs::recursive_directory_iterator(box.dir())) {
                    const std::string name = e.path().filename().string();
                    EXPECT_EQ(name.find(std::string(".") + f.ext), std::string::npos) << e.path();
                }
            }
        }
    }
}

TEST_F(PushScanInterruptE2E, AFolderTakenAwayDuringATiffDocumentEndsWith4103AndNothingElsewhere) {
    TakeTheFolderAway(kTiff);
}
TEST_F(PushScanInterruptE2E, AFolderTakenAwayDuringAPdfDocumentEndsWith4103AndNothingElsewhere) {
    TakeTheFolderAway(kPdf);
}
TEST_F(PushScanInterruptE2E, AFolderTakenAwayDuringAVmzDocumentEndsWith4103AndNothingElsewhere) {
    TakeTheFolderAway(kVmz);
}

// A run killed in the middle of a document leaves its ".part"; once that is
// more than a minute old, the next press takes it away (and only it) and
// saves its own document.
TEST_F(PushScanInterruptE2E, TheNextRunRemovesThePartFilesAKillLeft) {
    for (const Format* f : {&kBmp, &kTiff, &kPdf, &kVmz}) {
        SCOPED_TRACE(f->name);
        PushScanSandbox box;
        box.SetEnv("KV_PATHS_TEST_NO_TMPFILE", "1");
        {
            kv::test::FifoHold hold(box.dir() + "/hold");
            Prepare(box, kMoments[1].rule, hold.path());
            auto program = Press(box, *f);
            ASSERT_TRUE(hold.WaitHeld(120s, [&] { return program->running(); }));
            program->kill();
        }
        Left left = FilesIn(box.scans());
        ASSERT_EQ(left.hidden.size(), f->document ? 1u : 0u);
        if (!f->document) {
            // A page file per page: the third page's had not begun; leave
            // one as a page killed mid-write would.
            kv::test::write_text(box.scans() + "/.120314101507-003.bmp.part", "half a page");
            left = FilesIn(box.scans());
        }
        const std::string young = box.scans() + "/.991231235959-001.tif.part";
        const std::string foreign = box.scans() + "/.notes.txt.part";
        kv::test::write_text(young, "a run of a moment ago");
        kv::test::write_text(foreign, "not the program's");
        const time_t old = ::time(nullptr) - 120;
        for (const std::string& name : left.hidden) {
            const struct timespec t[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (box.scans() + "/" + name).c_str(), t, 0), 0);
        }
        const struct timespec t[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, foreign.c_str(), t, 0), 0);

        Prepare(box, "", "");
        kv::e2e::RunResult r = box.Press(f->guid);
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
        const Left after = FilesIn(box.scans());
        EXPECT_EQ(after.hidden,
                  (std::vector<std::string>{".991231235959-001.tif.part", ".notes.txt.part"}));
        EXPECT_EQ(after.named.size(), left.named.size() + (f->document ? 1 : kPages));
    }
}

} // namespace
