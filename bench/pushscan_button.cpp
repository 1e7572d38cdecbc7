// A BMP button press with ten colour feeder pages on SANE's test scanner at
// 150 and 300 dpi, process against process: the dispatcher starting the
// push-scan program until the program has saved the last page, beside
// `scanimage --batch` scanning the same ten pages into PNM files in the same
// folder. Both run alternately in one loop; each prints both times and the
// ratio ours / scanimage (goal: 1.5 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    std::string dir = kv::bench::tmpfs_dir("kv-bench-button");
    std::string scans = dir + "/scans";
    kv::test::ScopedEnv env;

    explicit Sandbox(int dpi) {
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
            << "\"Pelvorant M5570 QD Vantorel\"=\"" << KV_BINARY_DIR << "/pushscan/kestrowe\"\n";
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

void BM_BmpButtonTenColourFeederPages(benchmark::State& state) {
    const int dpi = int(state.range(0));
    Sandbox box(dpi);
    const std::vector<std::string> button = {std::string(KV_BINARY_DIR) +
                                                 "/platform/sti/kv-sti-event",
                                             "test:0", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}"};
    std::vector<std::string> scanimage =
        kv::e2e::ScanimageLetterPage("Automatic Document Feeder", "Color", dpi);
    scanimage.insert(scanimage.end(), {"--batch=" + box.scans + "/scanimage-%d.pnm",
                                       "--batch-count=" + std::to_string(kPages)});
    kv::bench::run_paired(
        state, "BMP button, ten colour pages at " + std::to_string(dpi) + " dpi", "scanimage",
        [&] {
            box.empty_scans();
            return ran(kv::test::run_tool(button)) && box.saved() == kPages;
        },
        [&] {
            box.empty_scans();
            return kv::test::run_tool(scanimage).ok() && box.saved() == kPages;
        });
}
BENCHMARK(BM_BmpButtonTenColourFeederPages)
    ->Arg(150)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

} // namespace

BENCHMARK_MAIN();
