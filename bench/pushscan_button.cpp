// A BMP button press with ten feeder pages on SANE's test scanner: the time
// from the dispatcher's start to the last file saved, beside `scanimage`
// alone scanning the same ten pages, and the push-scan program's share.
#include <benchmark/benchmark.h>

#include "peer_tool.h"
#include "tests/e2e/pushscan_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sandbox {
    std::string dir = kv::bench::temp_dir("kv-bench-button");
    Sandbox() {
        fs::create_directories(dir + "/sane");
        fs::create_directories(dir + "/registry");
        fs::create_directories(dir + "/scans");
        std::ofstream(dir + "/sane/dll.conf") << "test\n";
        std::ofstream(dir + "/sane/test.conf")
            << "number_of_devices 1\ngeometry_max 400.0\ntest-picture \"Color pattern\"\n";
        std::ofstream(dir + "/registry/user.reg")
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 "
               "QD\\TwainDriver\\MenuSettings]\n"
            << "\"Scan type\"=dword:00000001\n\"Color mode\"=dword:00000000\n"
            << "\"Resolution\"=dword:00000096\n\"Paper size\"=dword:00000003\n"
            << "\"Output folder\"=\"" << dir << "/scans\"\n\n"
            << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\StillImage\\Registered "
               "Applications]\n"
            << "\"Pelvorant M5570 QD Vantorel\"=\"" << KV_BINARY_DIR << "/pushscan/kestrowe\"\n";
        std::ofstream(dir + "/registry/machine.reg")
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
            << "\"Device\"=\"test:0\"\n\"Feeder loaded\"=\"yes\"\n";
        setenv("KV_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
        setenv("SANE_CONFIG_DIR", (dir + "/sane").c_str(), 1);
        unsetenv("DISPLAY");
    }
};

void BM_BmpButtonTenFeederPages(benchmark::State& state) {
    Sandbox box;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        fs::remove_all(box.dir + "/scans");
        fs::create_directories(box.dir + "/scans");
        ours += kv::bench::run_seconds({std::string(KV_BINARY_DIR) + "/platform/sti/kv-sti-event",
                                        "test:0", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}"},
                                       1, false);
        std::vector<std::string> args =
            kv::e2e::ScanimageLetterPage("Automatic Document Feeder", "Color", 150);
        args.insert(args.end(), {"--batch=" + box.dir + "/peer-%d.pnm", "--batch-count=10"});
        peer += kv::bench::run_seconds(args);
    }
    state.counters["button_s"] = ours / state.iterations();
    state.counters["scanimage_s"] = peer / state.iterations();
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    // What the push-scan road adds on top of the scanning itself.
    state.counters["kestrowe_share"] = ours > 0 ? (ours - peer) / ours : 0;
}
BENCHMARK(BM_BmpButtonTenFeederPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
