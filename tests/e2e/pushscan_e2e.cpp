/*
 * Runs the push-scan program as a child process and judges it from outside, by exit code, message
 * numbers, saved files, registry hive and the source's log. A test first gives its PushScanSandbox
 * a source (scripted or SANE's test scanner), settings and environment, then calls Press() with an
 * event GUID or Run() with a command line, and reads the results last. An event that gets past the
 * instance check is expected to exit with 2, whether it saved pages or showed a message; 0 belongs
 * to starts without an event, 255 to a second instance. Saved images are checked through other
 * readers: Pillow, tiffinfo, djpeg, or a scanimage page of the same device.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/instance/instance.h"
#include "pushscan_support.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;
using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

// The four GUIDs differ only in the last digit of their second group (1, 2, 3, 8), so a slip of
// one character presses another event.
constexpr const char* kJpeg = "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}";
constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";
constexpr const char* kRow7 = "{38B94A1D-5D88-420B-3ADB-E9C003DD4049}";

using kv::test::read_text;

// Pillow's reading of two image files: "same" when their pixels agree, with
// the first file's resolution.
std::string compare_pixels(const std::string& a, const std::string& b) {
    // The verdict and the script are written next to `a`, which for a saved page is the scans
    // folder; the tests here therefore take SavedFiles() before they compare.
    std::string out = a + ".cmp";
    // Sizes are compared first, then both images as RGB, so a palette BMP and a plain gray PGM can
    // still agree; getbbox() is None when no pixel differs. The resolution is rounded because BMP
    // stores whole pixels per metre: 300 dpi becomes 11811, which reads back as 299.9994.
    std::string script = "import sys\nfrom PIL import Image, ImageChops\n"
                         "x = Image.open(sys.argv[1]); y = Image.open(sys.argv[2])\n"
                         "dpi = x.info.get('dpi', (0, 0))\n"
                         "same = x.size == y.size and ImageChops.difference(x.convert('RGB'), "
                         "y.convert('RGB')).getbbox() is None\n"
                         "open(sys.argv[3], 'w').write('%s %dx%d %d %d\\n' % ("
                         "'same' if same else 'differ', x.size[0], x.size[1], round(dpi[0]), "
                         "round(dpi[1])))\n";
    std::string py = a + ".py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(py) << script;
    PushScanSandbox runner;
    RunResult r = runner.Run({"/usr/bin/python3", py, a, b, out});
    if (r.exit_code != 0) {
        return "python failed: " + r.stderr_text;
    }
    std::string text = read_text(out);
    // Drops the script's final newline, so that callers can match the whole verdict, such as "same
    // 33x17 300 300".
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

// A 150 dpi gray Letter page from `scanimage` with the sandbox's SANE setup.
void scanimage_gray_page(const PushScanSandbox& box, const std::string& source,
                         const std::string& pnm) {
    const kv::test::ToolResult s =
        kv::test::run_scanimage(kv::e2e::SandboxLetterPage(box, source, "Gray", 8, 150), pnm);
    // A failed ASSERT returns from this helper only; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(s.ok()) << s.err;
}

// Two command lines count as a start without an event: no argument at all, and /StiDevice alone.
// Both must exit with 0 and leave the program's own path in the hive.
TEST(PushScanE2E, RegistersItselfWhenStartedWithoutEvent) {
    PushScanSandbox box;
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{box.kestrowe()}, {box.kestrowe(), "/StiDevice:x"}}) {
        RunResult r = box.Run(argv);
        EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
        std::string hive = read_text(box.dir() + "/registry/user.reg");
        EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\StillImage\\Registered "
                            "Applications]"),
                  std::string::npos);
        EXPECT_NE(hive.find("\"Pelvorant M5570 QD Vantorel\"=\"" + box.kestrowe() + "\""),
                  std::string::npos)
            << hive;
    }
    // An event argument without its partner: nothing happens.
    RunResult r = box.Run({box.kestrowe(), "/StiDevice:x", "unrelated"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(box.Messages().empty());
}

TEST(PushScanE2E, SecondInstanceEndsAtOnceWith255) {
    PushScanSandbox box;
    // The arguments are the source (0 glass, 1 feeder), the colour mode (0 colour, 1 gray, 2 error
    // diffusion, 3 line art), dpi, paper (3 is Letter) and the output folder; a sixth argument of
    // 1 has the saved files opened.
    box.WriteSettings(0, 0, 300, 3, box.scans());
    kv::test::ScopedEnv env;
    // Has to be set before the mutex is made: this process holds the mutex, and the program must
    // look for it in the same runtime folder.
    env.set("XDG_RUNTIME_DIR", box.dir() + "/runtime");
    {
        // Held only to the end of this block, so both runs below meet an instance that is still
        // running.
        kv::instance::SingleInstanceMutex running("{0A8C1BC2-E84D-41bf-83F8-D0F6D047B67F}");
        ASSERT_TRUE(running.IsValid());
        EXPECT_EQ(box.Run({box.kestrowe()}).exit_code, 255);
        EXPECT_EQ(box.Press(kBmp).exit_code, 255);
    }
    EXPECT_TRUE(box.SavedFiles().empty());
    EXPECT_TRUE(box.Messages().empty()) << "the second instance shows nothing";
}

// Every case must end with exactly one message and no trace of the source, which shows that the
// refusal comes before any scanning.
TEST(PushScanE2E, RefusedEventsEndWithTheirMessageBeforeTheSourceIsOpened) {
    struct Case {
        const char* what;
        const char* guid;
        int color_mode;
        bool folder_exists;
        int message;
    } cases[] = {
        {"row 7", kRow7, 0, true, 4107},
        {"unknown event", "{00000000-0000-0000-0000-000000000000}", 0, true, 4107},
        {"JPEG of line art", kJpeg, 3, true, 4104},
        {"JPEG of error diffusion", kJpeg, 2, true, 4104},
        {"missing output folder", kBmp, 0, false, 4100},
    };
    for (const Case& c : cases) {
        PushScanSandbox box;
        // The source has a good page ready, so an event that is wrongly let through would leave a
        // file or a log entry instead of failing for lack of input.
        box.UseScriptedSource({"page " + box.WriteGrayPage("p.pgm", 16, 8, 1)});
        box.WriteSettings(0, c.color_mode, 300, 3,
                          c.folder_exists ? box.scans() : box.dir() + "/nowhere");
        RunResult r = box.Press(c.guid);
        EXPECT_EQ(r.exit_code, 2) << c.what << ": " << r.stderr_text;
        EXPECT_EQ(box.Messages(), std::vector<int>{c.message}) << c.what;
        EXPECT_TRUE(box.SavedFiles().empty()) << c.what;
        EXPECT_EQ(box.TripletLog(), "") << c.what << ": the source was never opened";
    }
}

TEST(PushScanE2E, PagesAreSavedWithTheirPixelsAndNeverOverwritten) {
    PushScanSandbox box;
    std::vector<std::string> pages;
    for (int i = 0; i < 3; ++i) {
        // A width of 33 makes BMP rows need padding, to 36 bytes at 8 bits a pixel or from 99 to
        // 100 at 24, so a mistake in the row stride shows up in the pixels.
        pages.push_back(box.WriteGrayPage("p" + std::to_string(i) + ".pgm", 33, 17, i));
    }
    // The pending counts are the pages still to come after each page; the 0 ends the batch.
    box.UseScriptedSource(
        {"page " + pages[0], "page " + pages[1], "page " + pages[2], "pending 2 1 0"});
    box.WriteSettings(0, 1, 300, 3, box.scans());
    // Both events happen "in the same second".
    box.SetEnv("KV_TEST_CLOCK", "2012-03-14T10:15:07");
    for (int event = 0; event < 2; ++event) {
        RunResult r = box.Press(kBmp);
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    }
    EXPECT_TRUE(box.Messages().empty());
    // The clock stands at 10:15:07 for both presses. The first takes the stamp 120314101507; the
    // second finds it in use and moves on to 120314101508 for its whole batch, numbering again
    // from 001.
    EXPECT_EQ(box.SavedFiles(),
              (std::vector<std::string>{"120314101507-001.bmp", "120314101507-002.bmp",
                                        "120314101507-003.bmp", "120314101508-001.bmp",
                                        "120314101508-002.bmp", "120314101508-003.bmp"}));
    for (int i = 0; i < 3; ++i) {
        std::string saved = box.scans() + "/120314101507-00" + std::to_string(i + 1) + ".bmp";
        EXPECT_EQ(compare_pixels(saved, pages[i]), "same 33x17 300 300") << saved;
    }
}

// An opener in the sandbox's PATH that writes each file it is given to a
// line of the file returned.
std::string RecordOpenedFiles(PushScanSandbox& box) {
    std::string bin = box.dir() + "/bin";
    fs::create_directories(bin);
    // One line per argument, so paths joined into a single argument would show as one line. The
    // file is appended to, and does not exist until the opener has run.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                        "done >> \""
                                     << box.dir() << "/opened\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    // The sandbox's folder comes first so that this xdg-open is found before an installed one; the
    // system folders stay for the tools that scripts need.
    box.SetEnv("PATH", bin + ":/usr/bin:/bin");
    return box.dir() + "/opened";
}

TEST(PushScanE2E, OpenerReceivesEverySavedFileOnceAsSeparateArguments) {
    PushScanSandbox box;
    const std::string opened = RecordOpenedFiles(box);
    std::string page = box.WriteGrayPage("p.pgm", 8, 8, 0);
    // One page line with three pending counts gives three pages, as the count of saved files below
    // confirms.
    box.UseScriptedSource({"page " + page, "pending 2 1 0"});
    box.WriteSettings(0, 1, 300, 3, box.scans(), 1);
    box.SetEnv("KV_TEST_CLOCK", "2012-03-14T10:15:07");
    RunResult r = box.Press(kBmp);
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    // Built in the order of SavedFiles(), so the opener must also receive the files in that order.
    std::string expected;
    for (const std::string& name : box.SavedFiles()) {
        expected += box.scans() + "/" + name + "\n";
    }
    EXPECT_EQ(box.SavedFiles().size(), 3u);
    EXPECT_EQ(read_text(opened), expected);
}

// A source that closes saying its device did not come through to the end
// (the scanner stopped answering in what ended the batch): the event ends
// with "Failed to import from the scanner.", keeps every page it was given,
// whole, and opens none of them.
TEST(PushScanE2E, ACloseThatSaysTheScannerFailedEndsWith4102KeepingEveryPage) {
    for (const char* button : {kBmp, kTiff}) {
        // Compares pointers, not text; this works because the loop's values are the constants
        // themselves.
        const bool document = button == kTiff;
        SCOPED_TRACE(document ? "TIFF" : "BMP");
        PushScanSandbox box;
        // Changes the PATH the program will see, so it has to come before the press.
        const std::string opened = RecordOpenedFiles(box);
        const std::vector<std::string> pages = {box.WriteGrayPage("p1.pgm", 33, 17, 1),
                                                box.WriteGrayPage("p2.pgm", 33, 17, 2)};
        // The pending counts run down to 0 as in a whole batch, so the close is the only sign of
        // the failure.
        box.UseScriptedSource(
            {"page " + pages[0], "page " + pages[1], "pending 1 0", "close OPERATIONERROR"});
        box.WriteSettings(1, 1, 300, 3, box.scans(), 1); // feeder, gray, open the files
        RunResult r = box.Press(button);
        EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
        EXPECT_EQ(box.Messages(), std::vector<int>{4102}) << r.stderr_text;
        const std::vector<std::string> saved = box.SavedFiles();
        // Fatal, because the loop below indexes `saved` by page.
        ASSERT_EQ(saved.size(), document ? 1u : 2u) << r.stderr_text;
        for (size_t p = 0; p < pages.size(); ++p) {
            // TIFF has both pages in one file, read as page 0 and 1; BMP has page p alone in file
            // p.
            const std::string file = box.scans() + "/" + saved[document ? 0 : p];
            const kv::test::PillowPage got = kv::test::pillow_read(file, document ? int(p) : 0);
            const kv::test::PillowPage want = kv::test::pillow_read(pages[p]);
            ASSERT_TRUE(got.ok && want.ok) << got.error << want.error;
            EXPECT_EQ(got.pages, document ? 2 : 1) << file;
            EXPECT_EQ(got.bytes, want.bytes) << file << " page " << p + 1;
        }
        // The settings ask for the files to be opened, so a missing record means the opener was
        // held back because of the failure.
        EXPECT_FALSE(fs::exists(opened)) << read_text(opened);
    }
}

// The program ignores SIGPIPE for itself (a scanner's backend may write to a
// socket that closed); the opener it starts gets it back at its default.
TEST(PushScanE2E, OpenerStartsWithSigpipeAtItsDefault) {
    PushScanSandbox box;
    std::string bin = box.dir() + "/bin";
    fs::create_directories(bin);
    // $$ is the shell's own process id, so grep reads the signals the opener was started with. An
    // ignored signal stays ignored across exec, which is why the program has to restore it before
    // starting the opener.
    std::ofstream(bin + "/xdg-open")
        << "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status >> \"" << box.dir() << "/ignored\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    box.SetEnv("PATH", bin + ":/usr/bin:/bin");
    box.UseScriptedSource({"page " + box.WriteGrayPage("p.pgm", 8, 8, 0), "pending 0"});
    box.WriteSettings(0, 1, 300, 3, box.scans(), 1);
    RunResult r = box.Press(kBmp);
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    const std::string ignored = read_text(box.dir() + "/ignored");
    // rfind at position 0 tests for a prefix; stopping here keeps stoull from throwing on an empty
    // record.
    ASSERT_EQ(ignored.rfind("SigIgn:", 0), 0u) << "the opener never ran: " << r.stderr_text;
    const unsigned long long mask = std::stoull(ignored.substr(7), nullptr, 16);
    // Signal n is bit n - 1 of the hexadecimal mask: SIGPIPE is 13 on Linux, so a mask of 1000
    // would mean it is still ignored.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

TEST(PushScanE2E, SaneFlatbedPageEqualsWhatScanimageGives) {
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 1, 150, 3, box.scans()); // glass, gray, 150 dpi, Letter
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 1u);
    // The clock is not fixed here, so only the length of the name and what follows its 12 digits
    // of time can be checked.
    EXPECT_EQ(saved[0].size(), std::string("yyMMddhhmmss-001.bmp").size());
    EXPECT_EQ(saved[0].substr(12), "-001.bmp");

    std::string pnm = box.dir() + "/scanimage.pnm";
    ASSERT_NO_FATAL_FAILURE(scanimage_gray_page(box, "Flatbed", pnm));
    std::string verdict = compare_pixels(box.scans() + "/" + saved[0], pnm);
    // The page's size in pixels is left open: only the start of the verdict and its last 8
    // characters, the resolution of the saved file, are compared.
    EXPECT_EQ(verdict.substr(0, 5), "same ") << verdict;
    EXPECT_EQ(verdict.substr(verdict.size() - 8), " 150 150") << verdict;
}

} // namespace

namespace {

TEST(PushScanE2E, TiffButtonSavesTheFeederPagesIntoOneFile) {
    // Ten feeder pages, from the scripted device and from SANE's test scanner.
    for (bool sane : {false, true}) {
        SCOPED_TRACE(sane ? "SANE test scanner" : "scripted source");
        PushScanSandbox box;
        if (sane) {
            box.UseSaneTestScanner({}, true);
        } else {
            std::vector<std::string> script;
            std::string pending = "pending";
            for (int i = 0; i < 10; ++i) {
                script.push_back("page " +
                                 box.WriteGrayPage("p" + std::to_string(i) + ".pgm", 40, 130, i));
                // Counts down with the pages: "pending 9 8 7 6 5 4 3 2 1 0".
                pending += " " + std::to_string(9 - i);
            }
            script.push_back(pending);
            box.UseScriptedSource(script);
        }
        box.WriteSettings(1, 1, 100, 3, box.scans()); // gray, 100 dpi, Letter
        RunResult r = box.Press(kTiff);
        ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
        std::vector<std::string> saved = box.SavedFiles();
        ASSERT_EQ(saved.size(), 1u) << r.stderr_text;
        EXPECT_EQ(saved[0].substr(12), "-001.tif");
        std::string path = box.scans() + "/" + saved[0];
        std::string out = box.dir() + "/tiffinfo.txt";
        PushScanSandbox tool;
        // tiffinfo's report, kept in a file by a small Python runner.
        RunResult info = tool.Run({"/usr/bin/python3", "-c",
                                   "import subprocess, sys\n"
                                   "with open(sys.argv[2], 'w') as f:\n"
                                   "    sys.exit(subprocess.run(['tiffinfo', sys.argv[1]], "
                                   "stdout=f).returncode)\n",
                                   path, out});
        ASSERT_EQ(info.exit_code, 0) << info.stderr_text;
        // The runner redirects only tiffinfo's standard output, so its warnings about a malformed
        // file arrive here.
        EXPECT_EQ(info.stderr_text, "");
        std::string text = read_text(out);
        size_t pages = 0;
        // tiffinfo prints one such heading per directory, and each page has a directory of its
        // own.
        for (size_t at = text.find("TIFF Directory"); at != std::string::npos;
             at = text.find("TIFF Directory", at + 1)) {
            ++pages;
        }
        EXPECT_EQ(pages, 10u) << text;
        EXPECT_EQ(text.find("Compression Scheme: None") != std::string::npos, true) << text;
        // At 100 rows a strip, the scripted pages of 130 rows need a full strip and a short one of
        // 30.
        EXPECT_NE(text.find("Rows/Strip: 100"), std::string::npos) << text;
        std::ifstream in(path, std::ios::binary);
        char mark[2] = {};
        in.read(mark, 2);
        // "II" marks a little-endian TIFF; the zeroed buffer makes a file that is too short fail
        // here.
        EXPECT_EQ(std::string(mark, 2), "II");
    }
}

} // namespace

namespace {

TEST(PushScanE2E, SaneJpegPageDecodesWithTheScanResolution) {
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 0, 150, 3, box.scans()); // glass, colour, 150 dpi
    RunResult r = box.Press("{38B94A1D-5D81-420B-3ADB-E9C003DD4049}");
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].substr(12), "-001.jpg");
    std::string path = box.scans() + "/" + saved[0];

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(20);
    in.read(reinterpret_cast<char*>(head.data()), 20);
    // SOI, then the JFIF segment with dots per inch (unit 1) of 150 x 150.
    EXPECT_EQ(std::vector<unsigned char>(head.begin(), head.begin() + 4),
              (std::vector<unsigned char>{0xFF, 0xD8, 0xFF, 0xE0}));
    // The explicit length of 5 keeps the identifier's closing zero byte in the comparison.
    EXPECT_EQ(std::string(head.begin() + 6, head.begin() + 11), std::string("JFIF\0", 5));
    EXPECT_EQ(head[13], 1);
    // JFIF densities are big-endian: bytes 00 96 give 0 << 8 | 150.
    EXPECT_EQ(head[14] << 8 | head[15], 150);
    EXPECT_EQ(head[16] << 8 | head[17], 150);

    PushScanSandbox tool;
    RunResult d = tool.Run({"/usr/bin/djpeg", "-outfile", box.dir() + "/out.ppm", path});
    EXPECT_EQ(d.exit_code, 0);
    EXPECT_EQ(d.stderr_text, "") << "djpeg warns about nothing";
}

} // namespace

namespace {

TEST(PushScanE2E, SaneFeederDeliversTenBmpPages) {
    PushScanSandbox box;
    box.UseSaneTestScanner({"test-picture \"Color pattern\""}, true);
    box.WriteSettings(1, 1, 150, 3, box.scans()); // feeder, gray, 150 dpi, Letter
    RunResult r = box.Press("{38B94A1D-5D82-420B-3ADB-E9C003DD4049}");
    ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty());
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 10u);
    for (size_t i = 0; i < saved.size(); ++i) {
        char suffix[32];
        // Pages are numbered from 001 in the order of their names, so the tenth ends in
        // "-010.bmp".
        std::snprintf(suffix, sizeof suffix, "-%03zu.bmp", i + 1);
        EXPECT_EQ(saved[i].substr(12), suffix);
    }
    std::string pnm = box.dir() + "/feeder.pnm";
    ASSERT_NO_FATAL_FAILURE(scanimage_gray_page(box, "Automatic Document Feeder", pnm));
    // A single scanimage page serves for both ends of the batch, since the test picture is the
    // same on every sheet.
    for (const std::string& name : {saved.front(), saved.back()}) {
        std::string verdict = compare_pixels(box.scans() + "/" + name, pnm);
        EXPECT_EQ(verdict.substr(0, 5), "same ") << name << ": " << verdict;
        EXPECT_EQ(verdict.substr(verdict.size() - 8), " 150 150") << verdict;
    }
}

} // namespace
