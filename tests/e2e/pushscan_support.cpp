/*
 * Builds a throwaway scanning setup on disk, runs the button dispatcher inside it, and judges what
 * was saved. The constructor and the WriteSettings and Use... methods write registry text, SANE
 * configuration and scripts under one temporary directory, and collect in env_ the variables that
 * point programs at them. These must come before a press, because the started program sees the
 * files and variables as they stand at that moment. Run and the Press... methods start the
 * program, and SavedFiles, Messages and TripletLog read back what it left. The free functions
 * describe matching scanimage pages, compare saved pages with them, and measure how much of a scan
 * has been read.
 */
#include "pushscan_support.h"

#include "tests/support/escl_scanner.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX has the program declare this itself; Run copies the test's own environment from it.
extern char** environ;

namespace fs = std::filesystem;

namespace kv::e2e {

namespace {

using kv::test::read_text;

// Formats the eight hex digits of a .reg dword, so 75 becomes 0000004b. The cast to unsigned makes
// a negative value its two's complement pattern: -1 becomes ffffffff.
std::string hex_dword(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(v));
    return buf;
}

// Puts a backslash before every backslash and quote, as .reg string values need, so a\b becomes
// a\\b. Without it a quote in a path would end the value early.
std::string reg_string(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

// Relies on the header declaring temp_ before dir_: members are initialised in that order, so dir_
// already holds the temporary path here.
PushScanSandbox::PushScanSandbox() {
    fs::create_directories(dir_ + "/registry");
    fs::create_directories(dir_ + "/scans");
    fs::create_directories(dir_ + "/sane");
    fs::create_directories(dir_ + "/runtime");
    // The XDG base directory specification wants the runtime directory open to its owner alone;
    // create_directories would leave the mode to the umask.
    fs::permissions(dir_ + "/runtime", fs::perms::owner_all);
    // The Use... methods for SANE's own backends rewrite this file to name the one backend they
    // need.
    std::ofstream(dir_ + "/sane/dll.conf") << "";
    std::ofstream(dir_ + "/prompts") << "# every prompt gets its default answer\n";
    // env_ is laid over the inherited environment when a program starts, so these paths replace
    // the user's own key store, SANE folder and home.
    env_["KV_REGISTRY_DIR"] = dir_ + "/registry";
    env_["SANE_CONFIG_DIR"] = dir_ + "/sane";
    env_["KV_PROMPT_SCRIPT"] = dir_ + "/prompts";
    env_["KV_PROMPT_LOG"] = dir_ + "/prompts.log";
    env_["XDG_RUNTIME_DIR"] = dir_ + "/runtime";
    env_["HOME"] = dir_;
    env_["LANG"] = "C";
}

std::string PushScanSandbox::kestrowe() const {
    return std::string(KV_BINARY_DIR) + "/pushscan/kestrowe";
}

std::string PushScanSandbox::dispatcher() const {
    return std::string(KV_BINARY_DIR) + "/platform/sti/kv-sti-event";
}

// Rewrites user.reg whole, so a second call replaces the earlier settings instead of merging with
// them. The numbers go in unchecked, which lets a test store a value outside the usual range.
void PushScanSandbox::WriteSettings(int scan_type, int color_mode, int resolution, int paper_size,
                                    const std::string& folder, int open_application) {
    std::ofstream out(dir_ + "/registry/user.reg");
    out << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 "
           "QD\\TwainDriver\\MenuSettings]\n"
        << "\"Scan type\"=dword:" << hex_dword(scan_type) << "\n"
        << "\"Color mode\"=dword:" << hex_dword(color_mode) << "\n"
        << "\"Resolution\"=dword:" << hex_dword(resolution) << "\n"
        << "\"Paper size\"=dword:" << hex_dword(paper_size) << "\n"
        << "\"Output folder\"=\"" << reg_string(folder) << "\"\n"
        << "\"Open application\"=dword:" << hex_dword(open_application)
        << "\n\n"
        // As `kestrowe` without arguments registers itself.
        << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\StillImage\\Registered Applications]\n"
        << "\"Pelvorant M5570 QD Vantorel\"=\"" << reg_string(kestrowe()) << "\"\n";
}

// Sets the script's product and log lines first and the caller's lines after them. TripletLog
// reads the log named here.
void PushScanSandbox::UseScriptedSource(const std::vector<std::string>& lines) {
    std::ofstream script(dir_ + "/source.script");
    script << "product ZT Pelvorant M5570 QD Scanner\n"
           << "log " << dir_ << "/triplets.log\n";
    for (const std::string& line : lines) {
        script << line << "\n";
    }
    env_["KV_TWAIN_SCRIPT"] = dir_ + "/source.script";
    // Like the other Use... methods, this replaces machine.reg entirely, so the record of the last
    // call is the one that stands.
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
        << "\"Product name\"=\"SANE scanner not used here\"\n";
}

// Lines from `test_conf` follow the two fixed ones, so a test can add options such as a picture
// without repeating the device count and geometry.
void PushScanSandbox::UseSaneTestScanner(const std::vector<std::string>& test_conf,
                                         bool feeder_loaded) {
    std::ofstream(dir_ + "/sane/dll.conf") << "test\n";
    // libsane unloads its backend in sane_exit, before the leak check runs, so
    // the backend's own buffers cannot be told from ours in these processes.
    env_["ASAN_OPTIONS"] = "detect_leaks=0";
    std::ofstream conf(dir_ + "/sane/test.conf");
    conf << "number_of_devices 1\ngeometry_max 400.0\n";
    for (const std::string& line : test_conf) {
        conf << line << "\n";
    }
    // The feeder entry is left out, not written as "no", when no paper is declared.
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
        << "\"Device\"=\"test:0\"\n"
        << (feeder_loaded ? "\"Feeder loaded\"=\"yes\"\n" : "");
}

// The device name is layered: the net backend, the host it asks, then the name that host's saned
// knows the scanner by. The host must also stand in net.conf.
void PushScanSandbox::UseNetScanner(bool feeder_loaded) {
    std::ofstream(dir_ + "/sane/dll.conf") << "net\n";
    std::ofstream(dir_ + "/sane/net.conf") << "127.0.0.1\n";
    // As with the test backend: libsane's own buffers, and after a scanner
    // that stopped answering its connection, go with the process.
    env_["ASAN_OPTIONS"] = "detect_leaks=0";
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
        << "\"Device\"=\"net:127.0.0.1:test:0\"\n"
        << (feeder_loaded ? "\"Feeder loaded\"=\"yes\"\n" : "");
}

// The helper writes the SANE files for `port` and returns the device name, which the registry
// record must repeat exactly for the source to pick that scanner.
void PushScanSandbox::UseEsclScanner(int port) {
    const std::string device = kv::test::write_escl_sane_config(dir_ + "/sane", port);
    // As with the net backend: libsane's and libcurl's own buffers, and
    // after a scanner that stopped answering, go with the process.
    env_["ASAN_OPTIONS"] = "detect_leaks=0";
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
        << "\"Device\"=\"" << device << "\"\n"
        << "\"Feeder loaded\"=\"yes\"\n";
}

// Needs a build that defines KV_FAKE_SANE, the library's path. Without it the call changes
// nothing, and the sandbox keeps whatever source it had.
void PushScanSandbox::UseFakeSaneBackend(const std::vector<std::string>& lines) {
#ifdef KV_FAKE_SANE
    std::ofstream script(dir_ + "/backend.script");
    script << "log " << dir_ << "/backend.log\n";
    for (const std::string& line : lines) {
        script << line << "\n";
    }
    env_["KV_SANE_LIBRARY"] = KV_FAKE_SANE;
    env_["KV_FAKE_SANE_SCRIPT"] = dir_ + "/backend.script";
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
        << "\"Device\"=\"fake:0\"\n";
#else
    (void)lines;
#endif
}

// Each pixel is a sum of its position and the seed, kept to the low eight bits, so pages are
// reproducible without stored images. With seed 1, the pixel at x 10, y 20 is 70 + 60 + 31 = 161;
// with seed 0, x 40 in the top row gives 280, which wraps to 24. One more in the seed shifts every
// pixel by 31, so neighbouring seeds give different pages.
std::string PushScanSandbox::WriteGrayPage(const std::string& name, int width, int height,
                                           int seed) {
    std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.put(char((x * 7 + y * 3 + seed * 31) & 0xFF));
        }
    }
    return path;
}

// Builds the child's environment in three steps: the test's own variables, minus the display, plus
// the sandbox's. The sandbox comes last so that its values win, and so that a test can still put a
// display back through SetEnv.
RunResult PushScanSandbox::Run(const std::vector<std::string>& argv) const {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // Splits at the first equals sign, since a value may hold more of them: A=b=c is the
        // variable A with the value b=c.
        size_t eq = kv.find('=');
        if (eq != std::string::npos) {
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    // A button daemon has no display.
    env.erase("DISPLAY");
    env.erase("WAYLAND_DISPLAY");
    for (const auto& [k, v] : env_) {
        env[k] = v;
    }
    kv::test::ToolOptions options;
    options.env.assign(env.begin(), env.end());
    // The list above is the complete environment. Merely adding it to the inherited one would
    // bring the erased display variables back.
    options.replace_env = true;
    // A program that hangs fails its test instead of stalling the suite.
    options.timeout = std::chrono::seconds(120);
    const kv::test::ToolResult r = kv::test::run_tool(argv, options);
    // What the program printed stays in the test's output, as when it wrote
    // there itself.
    std::fwrite(r.out.data(), 1, r.out.size(), stdout);
    RunResult result;
    // A death by signal is reported as a shell does it, 128 plus the number, so signal 11 gives
    // 139. A program that could not be started keeps the -1 of RunResult.
    if (r.started) {
        result.exit_code = r.signal != 0 ? 128 + r.signal : r.exit_code;
    }
    result.stderr_text = r.err;
    return result;
}

RunResult PushScanSandbox::Press(const std::string& guid, const std::string& device) const {
    return Run({dispatcher(), device, guid});
}

// Hands the process to the caller, who must keep the pointer while the press is to be watched.
// Run's 120 second limit is not set here, so a test that waits needs a deadline of its own.
std::unique_ptr<kv::test::BackgroundProcess>
PushScanSandbox::PressInBackground(const std::string& guid, const std::string& device,
                                   const std::string& err_path) const {
    std::vector<std::pair<std::string, std::string>> env = Env();
    // A button daemon has no display.
    env.emplace_back("DISPLAY", "");
    env.emplace_back("WAYLAND_DISPLAY", "");
    return std::make_unique<kv::test::BackgroundProcess>(
        std::vector<std::string>{dispatcher(), device, guid}, env,
        err_path.empty() ? dir_ + "/stderr.txt" : err_path);
}

RunResult PushScanSandbox::PressWithFileSizeLimit(const std::string& guid, long bytes,
                                                  const std::string& device) const {
    // Python sets the limit and then becomes the dispatcher through execv, which keeps both the
    // limit and the ignored signal. If SIGXFSZ were not ignored, the first write past the limit
    // would kill the program instead of failing with EFBIG. As execv replaces the process, Run's
    // exit code is the dispatcher's own.
    const char* limit = "import os, resource, signal, sys\n"
                        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
                        "n = int(sys.argv[1])\n"
                        "resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))\n"
                        "os.execv(sys.argv[2], sys.argv[2:])\n";
    return Run(
        {"/usr/bin/python3", "-c", limit, std::to_string(bytes), dispatcher(), device, guid});
}

// A Letter page at 100 dpi is 850 by 1100 pixels, about 2.8 million bytes of raw colour, against a
// limit of 65536 bytes a file.
RunResult PushScanSandbox::PressColourPageOverFileSizeLimit(const std::string& guid) {
    UseSaneTestScanner({"test-picture \"Color pattern\""}, true);
    WriteSettings(1, 0, 100, 3, scans());
    return PressWithFileSizeLimit(guid, 65536);
}

// Counts everything in the output folder, so the folder must be empty before the press. `why` must
// point to a string; it is written on failure and left alone on success.
std::string PushScanSandbox::PressForOneDocument(const std::string& guid,
                                                 const std::string& extension,
                                                 std::string* why) const {
    const RunResult r = Press(guid);
    const std::vector<std::string> saved = SavedFiles();
    const std::vector<int> shown = Messages();
    const std::string name_end = "-001." + extension;
    // The order matters: the count is tested before saved[0] is used, and the length before
    // substr(12), which throws on a name shorter than that. For "pdf" the length due is 12 + 8 =
    // 20.
    if (r.exit_code != 2 || !shown.empty() || saved.size() != 1 ||
        saved[0].size() != std::string("yyMMddhhmmss").size() + name_end.size() ||
        saved[0].substr(12) != name_end) {
        *why = "exit code " + std::to_string(r.exit_code) + ", " + std::to_string(shown.size()) +
               " messages, " + std::to_string(saved.size()) + " files (" +
               (saved.empty() ? std::string() : saved[0]) + "): " + r.stderr_text;
        return "";
    }
    return scans() + "/" + saved[0];
}

// Replaces the sandbox's scanner and settings before pressing, so earlier WriteSettings values do
// not survive the call.
std::string PushScanSandbox::PressForFeederColourDocument(const std::string& guid,
                                                          const std::string& extension,
                                                          std::string* why) {
    UseSaneTestScanner({"test-picture \"Color pattern\""}, true);
    WriteSettings(1, 0, 100, 3, scans()); // feeder, colour, 100 dpi, Letter
    return PressForOneDocument(guid, extension, why);
}

// Declares no paper in the feeder, as the page comes from the glass. Like the feeder variant, it
// overwrites the scanner and settings.
std::string PushScanSandbox::PressForLineArtDocument(const std::string& guid,
                                                     const std::string& extension,
                                                     std::string* why) {
    UseSaneTestScanner({"test-picture \"Color pattern\""});
    WriteSettings(0, 3, 150, 3, scans()); // glass, line art, 150 dpi, Letter
    return PressForOneDocument(guid, extension, why);
}

std::string PushScanSandbox::OnlySavedFile() const {
    std::vector<std::string> saved = SavedFiles();
    return saved.size() == 1 ? scans() + "/" + saved[0] : std::string();
}

// Takes the number at the start of each log line and ignores the text after it. A line without a
// leading number counts as message 0.
std::vector<int> PushScanSandbox::Messages() const {
    std::vector<int> numbers;
    std::istringstream in(read_text(dir_ + "/prompts.log"));
    for (std::string line; std::getline(in, line);) {
        numbers.push_back(std::atoi(line.c_str()));
    }
    return numbers;
}

std::string PushScanSandbox::TripletLog() const {
    return read_text(dir_ + "/triplets.log");
}

// Sorts because a directory is listed in no fixed order. Names start with a timestamp followed by
// the page number, so the sorted list runs by time and then by page. Hidden files are included.
std::vector<std::string> PushScanSandbox::SavedFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scans())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 215.9 by 279.4 mm is 8.5 by 11 inches, 850 by 1100 pixels at 100 dpi. No configuration folder is
// among the arguments, so the caller must supply SANE_CONFIG_DIR, as Run does.
std::vector<std::string> ScanimageLetterPage(const std::string& source, const std::string& mode,
                                             int dpi) {
    return {"/usr/bin/scanimage",
            "-d",
            "test:0",
            "--source",
            source,
            "--mode",
            mode,
            "--depth",
            "8",
            "--resolution",
            std::to_string(dpi),
            "-l",
            "0",
            "-t",
            "0",
            "-x",
            "215.9",
            "-y",
            "279.4",
            "--format=pnm"};
}

kv::test::ScanimagePage A5Page(const std::string& sane_config_dir, const std::string& source,
                               const std::string& mode, int dpi) {
    kv::test::ScanimagePage page;
    page.sane_config_dir = sane_config_dir;
    page.source = source;
    page.mode = mode;
    page.dpi = dpi;
    page.width_mm = 148.0;
    page.height_mm = 210.0;
    return page;
}

// Leaves width and height at ScanimagePage's defaults, whereas A5Page sets them. A change to those
// defaults changes the page compared here.
kv::test::ScanimagePage SandboxLetterPage(const PushScanSandbox& box, const std::string& source,
                                          const std::string& mode, int depth, int dpi) {
    kv::test::ScanimagePage page;
    page.sane_config_dir = box.dir() + "/sane";
    page.source = source;
    page.mode = mode;
    page.depth = depth;
    page.dpi = dpi;
    return page;
}

double FeederColourJpegReference(const PushScanSandbox& box, int dpi, const std::string& scan,
                                 std::string* error) {
    return kv::test::scanimage_cjpeg_psnr(
        SandboxLetterPage(box, "Automatic Document Feeder", "Color", 8, dpi), scan, 75, "2x1",
        box.dir(), error);
}

// Goes from cheap checks to costly ones and returns the first difference: hidden files, file
// count, names, then contents. `scan` must already hold scanimage's page, unless no pages are due.
std::string KeptColourPagesCheck(const PushScanButton& f, const std::string& folder, int pages,
                                 const std::string& scan, double jpeg_reference,
                                 const std::string& scratch) {
    std::vector<std::string> named, hidden;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        (name[0] == '.' ? hidden : named).push_back(name);
    }
    std::sort(named.begin(), named.end());
    if (!hidden.empty())
        return "a hidden file stayed: " + hidden.front();
    // Three pages make one file for a TIFF and three for a BMP; zero pages make none for either.
    const size_t files = f.document ? (pages > 0 ? 1 : 0) : size_t(pages);
    if (named.size() != files)
        return std::to_string(named.size()) + " files where " + std::to_string(files) +
               " were due" + (named.empty() ? "" : " (the first " + named[0] + ")");
    // Sorted names must number the pages without a gap: the second BMP has to end in -002.bmp and
    // be 20 characters long. The 12 timestamp characters are not compared, as they depend on the
    // clock.
    for (size_t i = 0; i < named.size(); ++i) {
        char end[32];
        std::snprintf(end, sizeof end, "-%03zu.%s", i + 1, f.ext);
        if (named[i].size() != 12 + std::string(end).size() || named[i].substr(12) != end)
            return "a file named " + named[i];
    }
    if (files == 0)
        return "";
    int width = 0, height = 0, components = 0;
    const std::vector<uint8_t> pixels = kv::test::read_pnm(scan, &width, &height, &components);
    if (components != 3)
        return "scanimage's page " + scan + " is no colour PNM";
    const std::string first = folder + "/" + named[0];
    // `ext` is a C string, so one side is made a std::string; a bare == would compare pointers.
    if (f.ext == std::string("pdf")) {
        if (std::string e = kv::test::pdf_qpdf_check(first); !e.empty())
            return e;
        if (const std::string n = kv::test::pdf_info_field(first, "Pages");
            n != std::to_string(pages))
            return "pdfinfo counts " + n + " pages";
        // With -all, pdfimages writes a JPEG stream out as it is stored, so the comparison sees
        // the program's own compression. It numbers images from 000, which is why page p is looked
        // up as p and not p + 1.
        const kv::test::ToolResult images =
            kv::test::run_tool({"pdfimages", "-all", first, scratch + "/img"});
        if (!images.ok())
            return "pdfimages: " + images.err;
        for (int p = 0; p < pages; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "/img-%03d.jpg", p);
            std::string error;
            const double ours = kv::test::djpeg_psnr(scratch + name, scan,
                                                     scratch + name + std::string(".ppm"), &error);
            // The margin allows for encoder differences: against a reference of 38.0 dB, 37.8
            // passes and 37.6 does not.
            if (ours < jpeg_reference - 0.3)
                return "page " + std::to_string(p + 1) + " at " + std::to_string(ours) +
                       " dB where cjpeg reaches " + std::to_string(jpeg_reference) + ": " + error;
        }
        return "";
    }
    if (f.ext == std::string("tif")) {
        const kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", first});
        // Text on standard error fails the check even when the exit status is good, because
        // libtiff reports warnings there. A TIFF that passes goes on to the pixel comparison
        // below.
        if (!info.ok() || !info.err.empty())
            return "tiffinfo: " + info.err;
        // tiffinfo prints one such heading per directory; searching on from at + 1 keeps the same
        // heading from being found twice.
        int directories = 0;
        for (size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
             at = info.out.find("TIFF Directory", at + 1))
            ++directories;
        if (directories != pages)
            return "tiffinfo reads " + std::to_string(directories) + " directories";
    }
    for (int p = 0; p < pages; ++p) {
        // A document is one file read at frame p, otherwise page p is file p at frame 0. The file
        // count checked above keeps the index within `named`.
        const std::string file = folder + "/" + named[f.document ? 0 : size_t(p)];
        const kv::test::PillowPage got = kv::test::pillow_read(file, f.document ? p : 0);
        const std::string which = file + " page " + std::to_string(p + 1);
        if (!got.ok)
            return which + ": " + got.error;
        // Shape is compared before bytes, so a wrong size or mode is reported with its figures
        // instead of as a plain difference. Every page is held to the same `scan`.
        if (got.pages != (f.document ? pages : 1) || got.mode != "RGB" || got.width != width ||
            got.height != height)
            return which + ": " + std::to_string(got.pages) + " pages, " + got.mode + " " +
                   std::to_string(got.width) + "x" + std::to_string(got.height) +
                   ", where scanimage's is " + std::to_string(width) + "x" + std::to_string(height);
        if (got.bytes != pixels)
            return which + " differs from scanimage's";
    }
    return "";
}

// Takes the largest count in the process tree, not the sum, since the same data is counted again
// by each process it passes through. If one process reads 5 MB from the backend and pipes it to
// another, the answer is about 5 MB, not 10.
long long ScanReadChars(pid_t pid) {
    const auto read_chars = [](pid_t p) -> long long {
        std::istringstream io(read_text("/proc/" + std::to_string(p) + "/io"));
        // The file is made of name and number pairs, so reading them two at a time reaches rchar
        // wherever it stands. A file that yields no such pair gives -1.
        for (std::string key; io >> key;) {
            long long value = 0;
            io >> value;
            if (key == "rchar:")
                return value;
        }
        return -1;
    };
    const long long own = read_chars(pid);
    if (own < 0)
        return -1;
    // The descendants, by their parents: a few passes find grandchildren
    // listed before their parents.
    std::vector<pid_t> tree{pid};
    // Repeats until a whole pass adds nothing. If a grandchild is listed before its parent, the
    // first pass takes the parent and the second the grandchild.
    for (size_t known = 0; known != tree.size();) {
        known = tree.size();
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t p = pid_t(std::stol(name));
            // Skipping known processes keeps `tree` free of duplicates, and so lets the loop end.
            if (std::find(tree.begin(), tree.end(), p) != tree.end())
                continue;
            const std::string stat = read_text(e.path().string() + "/stat");
            // The command name stands in parentheses and may itself hold spaces or parentheses, so
            // parsing starts after the last closing one. From "42 (a b) S 17" the rest is "S 17":
            // state S, parent 17. A process that ended since the listing has no such text and is
            // skipped.
            const size_t close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (std::find(tree.begin(), tree.end(), parent) != tree.end())
                tree.push_back(p);
        }
    }
    // A descendant that ended meanwhile gives -1, which cannot lower the maximum. What it had read
    // drops out of the result, so successive calls may return a smaller number.
    long long most = own;
    for (const pid_t p : tree)
        most = std::max(most, read_chars(p));
    return most;
}

} // namespace kv::e2e
