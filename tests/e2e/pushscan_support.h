// A sandbox for running the push-scan program as the dispatcher does: its own
// key store, output folder, data-source script and SANE configuration.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_process.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/temp_dir.h"

namespace kv::e2e {

struct RunResult {
    int exit_code = -1;
    std::string stderr_text;
};

// A button's event and the files it saves.
struct PushScanButton {
    const char* name;
    const char* guid;
    const char* ext;
    bool document; // every page in one file
};

inline constexpr PushScanButton kJpegButton{"JPEG", "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}", "jpg",
                                            false};
inline constexpr PushScanButton kBmpButton{"BMP", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}", "bmp",
                                           false};
inline constexpr PushScanButton kTiffButton{"TIFF", "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}", "tif",
                                            true};
inline constexpr PushScanButton kPdfButton{"PDF", "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}", "pdf",
                                           true};
inline constexpr PushScanButton kVmzButton{"Vmz", "{38B94A1D-5D85-420B-3ADB-E9C003DD4049}", "vmz",
                                           true};

// The settings' paper size 1.
inline constexpr int kPaperA5 = 1;

// The limit on every call into the scanner's backend for the tests that wait
// for it to pass (PushScanSandbox::ShortenSaneCallLimit), where the real one
// would make them slow: well above what any call over the loopback takes.
inline constexpr std::chrono::seconds kShortSaneCallLimit{10};

class PushScanSandbox {
public:
    PushScanSandbox();

    const std::string& dir() const { return dir_; }
    std::string scans() const { return dir_ + "/scans"; }
    std::string kestrowe() const;
    std::string dispatcher() const;

    // The settings record in the key store (scan type, colour mode, resolution,
    // paper size, output folder, open application).
    void WriteSettings(int scan_type, int color_mode, int resolution, int paper_size,
                       const std::string& folder, int open_application = 0);
    // The scripted source answers as the device: the given script lines
    // (pages, rules) follow its product line. The SANE source is renamed.
    void UseScriptedSource(const std::vector<std::string>& lines);
    // SANE's test backend only, with extra test.conf lines. It has no paper
    // sensor: `feeder_loaded` declares paper in its feeder.
    void UseSaneTestScanner(const std::vector<std::string>& test_conf, bool feeder_loaded = false);
    // SANE's net backend only, reaching the test scanner that a saned on
    // this machine's loopback serves as net:127.0.0.1:test:0, with paper
    // declared in its feeder unless `feeder_loaded` is false.
    void UseNetScanner(bool feeder_loaded = true);
    // SANE's escl backend only, reaching the driverless scanner that
    // listens on 127.0.0.1:port (tests/support/escl_scanner.h), with paper
    // declared in its feeder.
    void UseEsclScanner(int port);
    // The scripted SANE backend in libsane's place, answering as device
    // fake:0 from the given script lines (platform/twain/tests/fake_sane).
    void UseFakeSaneBackend(const std::vector<std::string>& lines);
    // Writes a gray PNM page of the given size; returns its path.
    std::string WriteGrayPage(const std::string& name, int width, int height, int seed);

    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // A limit on every call into the scanner's backend shorter than the
    // real one, which the programs take only from the build tree.
    void ShortenSaneCallLimit(std::chrono::milliseconds limit) {
        SetEnv("KV_SANE_CALL_LIMIT_MS", std::to_string(limit.count()));
    }
    // The variables the sandbox sets, for programs started some other way.
    std::vector<std::pair<std::string, std::string>> Env() const {
        return {env_.begin(), env_.end()};
    }
    RunResult Run(const std::vector<std::string>& argv) const;
    // The dispatcher pressing the button of `guid` for device `device`.
    RunResult Press(const std::string& guid, const std::string& device = "test:0") const;
    // The same in the background, standard error kept at `err_path`
    // (stderr.txt in the sandbox unless named).
    std::unique_ptr<kv::test::BackgroundProcess>
    PressInBackground(const std::string& guid, const std::string& device,
                      const std::string& err_path = "") const;
    // The same with files limited to `bytes`: writes beyond fail with EFBIG,
    // as on a full disk, instead of ending the program.
    RunResult PressWithFileSizeLimit(const std::string& guid, long bytes,
                                     const std::string& device = "test:0") const;
    // One colour page of SANE's test picture from the feeder at 100 dpi,
    // saved by the button of `guid` with files limited to 64 KiB: more than
    // the first page of a document needs.
    RunResult PressColourPageOverFileSizeLimit(const std::string& guid);

    // The button of `guid` pressed for a document: the path of the one file
    // saved, named yyMMddhhmmss-001.<extension>, when the program ended as a
    // handled event (2) without a message; else "" with `why` telling.
    std::string PressForOneDocument(const std::string& guid, const std::string& extension,
                                    std::string* why) const;
    // The same for the document buttons' two scans of SANE's colour test
    // picture, on a Letter page: every page of the loaded feeder in colour at
    // 100 dpi, or the glass's page as line art at 150 dpi (the page of
    // SandboxLetterPage(box, "Flatbed", "Gray", 1, 150)).
    std::string PressForFeederColourDocument(const std::string& guid, const std::string& extension,
                                             std::string* why);
    std::string PressForLineArtDocument(const std::string& guid, const std::string& extension,
                                        std::string* why);

    // Message numbers the program showed (from the scripted prompt log).
    std::vector<int> Messages() const;
    // Triplets the scripted source received ("" when it was never opened).
    std::string TripletLog() const;
    std::vector<std::string> SavedFiles() const;
    // The path of the one file saved, or "" unless exactly one was.
    std::string OnlySavedFile() const;

private:
    kv::test::TempDir temp_{"kv-e2e"};
    std::string dir_ = temp_.path();
    std::map<std::string, std::string> env_;
};

// scanimage's arguments for one Letter page from SANE's test device:
// source, mode, depth 8 and resolution as given, the whole page from the top
// left corner, as PNM.
std::vector<std::string> ScanimageLetterPage(const std::string& source, const std::string& mode,
                                             int dpi);

// An A5 page from the top left corner, as scanimage is asked for it in the
// SANE configuration folder given.
kv::test::ScanimagePage A5Page(const std::string& sane_config_dir, const std::string& source,
                               const std::string& mode, int dpi);

// The Letter page of SANE's test device that scanimage gives with the
// sandbox's SANE setup.
kv::test::ScanimagePage SandboxLetterPage(const PushScanSandbox& box, const std::string& source,
                                          const std::string& mode, int depth, int dpi);

// The PSNR that cjpeg at quality 75 and 2x1 sampling reaches on scanimage's
// colour page from the feeder at `dpi` (kept at `scan`): what the buttons'
// JPEG pages are held to. -1 with `error` set on failure.
double FeederColourJpegReference(const PushScanSandbox& box, int dpi, const std::string& scan,
                                 std::string* error);

// The pages a batch of button `f` kept in `folder`, held to the scanner's
// colour page `scan` (scanimage's PNM): `pages` pages, a file each or one
// document, named yyMMddhhmmss-NNN.<extension>, and nothing hidden beside
// them. BMP and TIFF pages equal scan's to the byte (a TIFF also passes
// tiffinfo -D with a directory a page); a PDF passes qpdf --check, pdfinfo
// counts its pages, and each page's JPEG comes within 0.3 dB of cjpeg's
// `jpeg_reference`. Files of the checks go to `scratch`. "" or what differs.
std::string KeptColourPagesCheck(const PushScanButton& f, const std::string& folder, int pages,
                                 const std::string& scan, double jpeg_reference,
                                 const std::string& scratch);

// The most characters that the process `pid` or one of its descendants has
// read (rchar of /proc/PID/io): what has been taken of the scan so far,
// whichever process takes the frames from the backend (through a pipe or a
// socket) and hands them on. -1 once `pid` is gone.
long long ScanReadChars(pid_t pid);

} // namespace kv::e2e
