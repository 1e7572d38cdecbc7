// A BMP button press with ten colour feeder pages on SANE's test scanner at
// 150 and 300 dpi, process against process: the dispatcher starting the
// push-scan program until the program has saved the last page, beside
// `scanimage --batch` scanning the same ten pages into PNM files in the same
// folder. Both run alternately in one loop; each prints both times and the
// ratio ours / scanimage (goal: 0.9 or less). The pages go to a tmpfs, where
// both sides time their own work; at 150 dpi they also go to a folder on a
// disk (the temporary folder), where Kestrowe syncs each page and the folder
// before the next page so that a page under its final name survives a power
// loss, and scanimage syncs nothing. There both the clock and the processor
// time of the processes are printed: the clock shows the wait for the disk,
// the processor time that the work is the same.
//
// The PDF button beside the JPEG button on the same ten colour pages at 150
// dpi, whole process against whole process: both sides are the same program
// on the same scans, so the ratio PDF / JPEG shows what the document costs
// beyond the pages' coding (goal: 1.1 or less). Each side is timed twice, by
// the clock and by the processor time of the process (user and system, as
// the wait for the child reports it), which a busy machine does not inflate.
//
// The dispatcher's own start-up, by the clock and by processor time: a press
// handed over to /bin/true (the dispatcher starts, reads the registered
// program from the key store and takes its place) beside /bin/true run
// directly with the same arguments. What ours takes beyond the peer is what
// the dispatcher adds to every press.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/e2e/pushscan_support.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 10;

struct Sandbox {
    std::string dir;
    std::string scans;
    kv::test::ScopedEnv env;

    // `program` is the one registered for the buttons.
    explicit Sandbox(int dpi, bool on_disk = false,
                     const std::string& program = KV_BINARY_DIR "/pushscan/kestrowe")
        : dir(on_disk ? kv::bench::temp_dir("kv-bench-button")
                      : kv::bench::tmpfs_dir("kv-bench-button")),
          scans(dir + "/scans") {
        fs::create_directories(dir + "/sane");
        fs::create_directories(dir + "/registry");
        std::ofstream(dir + "/sane/dll.conf") << "test\n";
        std::ofstream(dir + "/sane/test.conf")
            << "number_of_devices 1\ngeometry_max 400.0\ntest-picture \"Color pattern\"\n";
        char resolution[16];
        std::snprintf(resolution, sizeof resolution, "%08x", dpi);
        std::ofstream(dir + "/registry/user.reg")
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 "
               "QD\\TwainDriver\\MenuSettings]\n"
            << "\"Scan type\"=dword:00000001\n\"Color mode\"=dword:00000000\n"
            << "\"Resolution\"=dword:" << resolution << "\n\"Paper size\"=dword:00000003\n"
            << "\"Output folder\"=\"" << scans << "\"\n\n"
            << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\StillImage\\Registered "
               "Applications]\n"
            << "\"Pelvorant M5570 QD Vantorel\"=\"" << program << "\"\n";
        std::ofstream(dir + "/registry/machine.reg")
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
            << "\"Device\"=\"test:0\"\n\"Feeder loaded\"=\"yes\"\n";
        env.set("KV_REGISTRY_DIR", dir + "/registry");
        env.set("SANE_CONFIG_DIR", dir + "/sane");
        env.unset("DISPLAY");
    }

    void empty_scans() const {
        fs::remove_all(scans);
        fs::create_directories(scans);
    }
    size_t saved() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(scans)) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    }
};

// The push-scan program ends with a non-zero code by design.
bool ran(const kv::test::ToolResult& r) {
    return r.started && r.signal == 0 && !r.timed_out;
}

// Processor seconds of the children waited for so far.
double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A side timed by the processor time of the process it runs.
kv::bench::TimedRun child_cpu_timed(std::function<bool()> run) {
    return [run = std::move(run)] {
        const double t0 = children_cpu_seconds();
        const bool ok = run();
        const double s = children_cpu_seconds() - t0;
        return ok ? s : -1;
    };
}

// Ours beside the peer in turns, timed by the clock or by the processor time
// of the processes each side runs.
void run_sides(benchmark::State& state, const std::string& name, bool cpu,
               const std::string& peer_name, const std::function<bool()>& ours,
               const std::function<bool()>& peer) {
    if (cpu) {
        kv::bench::run_rounds(state, name, child_cpu_timed(ours),
                              {{peer_name, child_cpu_timed(peer)}});
    } else {
        kv::bench::run_paired(state, name, peer_name, ours, peer);
    }
}

const std::string kDispatcher = std::string(KV_BINARY_DIR) + "/platform/sti/kv-sti-event";

void BM_BmpButtonTenColourFeederPages(benchmark::State& state) {
    const int dpi = int(state.range(0));
    const bool on_disk = state.range(1) != 0;
    const bool cpu = state.range(2) != 0;
    Sandbox box(dpi, on_disk);
    const std::vector<std::string> button = {kDispatcher, "test:0",
                                             "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}"};
    std::vector<std::string> scanimage =
        kv::e2e::ScanimageLetterPage("Automatic Document Feeder", "Color", dpi);
    scanimage.insert(scanimage.end(), {"--batch=" + box.scans + "/scanimage-%d.pnm",
                                       "--batch-count=" + std::to_string(kPages)});
    auto ours = [&] {
        box.empty_scans();
        return ran(kv::bench::run_program(button)) && box.saved() == kPages;
    };
    auto theirs = [&] {
        box.empty_scans();
        return kv::bench::run_program(scanimage).ok() && box.saved() == kPages;
    };
    std::string name = "BMP button, ten colour pages at " + std::to_string(dpi) + " dpi";
    if (on_disk)
        name += std::string(" on a disk (") + (cpu ? "process CPU time" : "clock") + ")";
    run_sides(state, name, cpu, "scanimage", ours, theirs);
}
BENCHMARK(BM_BmpButtonTenColourFeederPages)
    ->ArgNames({"dpi", "disk", "cpu"})
    ->Args({150, 0, 0})
    ->Args({300, 0, 0})
    ->Args({150, 1, 0})
    ->Args({150, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

// One press of the button with this event GUID; true when the program saved
// `files` files.
bool press(const Sandbox& box, const char* guid, size_t files) {
    box.empty_scans();
    const std::vector<std::string> button = {kDispatcher, "test:0", guid};
    return ran(kv::bench::run_program(button)) && box.saved() == files;
}

constexpr const char* kJpegButton = "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}";
constexpr const char* kPdfButton = "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}";

void BM_PdfButtonBesideJpegButton(benchmark::State& state) {
    const bool cpu = state.range(0) != 0;
    Sandbox box(150);
    // One PDF document of ten pages; ten JPEG files.
    auto pdf = [&] { return press(box, kPdfButton, 1); };
    auto jpeg = [&] { return press(box, kJpegButton, kPages); };
    const std::string name = std::string("PDF button, ten colour pages at 150 dpi (") +
                             (cpu ? "process CPU time" : "clock") + ")";
    run_sides(state, name, cpu, "JPEG button", pdf, jpeg);
}
BENCHMARK(BM_PdfButtonBesideJpegButton)
    ->ArgName("cpu")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

void BM_DispatcherStartUp(benchmark::State& state) {
    const bool cpu = state.range(0) != 0;
    const std::string program = "/bin/true";
    Sandbox box(150, false, program);
    const std::vector<std::string> handed_over = {kDispatcher, "test:0", kJpegButton};
    const std::vector<std::string> direct = {program, "/StiDevice:test:0",
                                             std::string("/StiEvent:") + kJpegButton};
    auto ours = [&] { return kv::bench::run_program(handed_over).ok(); };
    auto theirs = [&] { return kv::bench::run_program(direct).ok(); };
    const std::string name = std::string("Dispatcher start-up, a press handed to /bin/true (") +
                             (cpu ? "process CPU time" : "clock") + ")";
    run_sides(state, name, cpu, "/bin/true alone", ours, theirs);
}
BENCHMARK(BM_DispatcherStartUp)
    ->ArgName("cpu")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

} // namespace

BENCHMARK_MAIN();
