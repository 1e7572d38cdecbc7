// scripts/setup.sh on a machine that has every package: it asks dpkg once
// about the whole list and installs nothing. Process against process, beside
// the one question it asks, `dpkg-query -W` with every package of
// scripts/packages.txt; both times and the ratio are printed (goal: the
// script under 2 s, most of it dpkg's own work).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace {

std::vector<std::string> Packages() {
    std::istringstream in(kv::test::read_text(KV_SOURCE_DIR "/scripts/packages.txt"));
    std::vector<std::string> packages;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        for (std::string w; words >> w;)
            packages.push_back(w);
    }
    return packages;
}

void BM_SetupWithEverythingInstalled(benchmark::State& state) {
    const std::vector<std::string> setup = {"bash", KV_SOURCE_DIR "/scripts/setup.sh"};
    std::vector<std::string> query = {"dpkg-query", "-W"};
    for (const std::string& p : Packages())
        query.push_back(p);
    bool all_present = true;
    kv::bench::run_paired(
        state, "scripts/setup.sh, every package installed", "dpkg-query -W",
        [&] {
            kv::test::ToolResult r = kv::bench::run_program(setup);
            all_present = all_present && r.out == "setup: all packages present\n";
            return r.ok() && all_present;
        },
        [&] { return kv::bench::run_program(query).ok(); });
    if (!all_present)
        state.SkipWithError("setup.sh found packages missing: run it once first");
}
BENCHMARK(BM_SetupWithEverythingInstalled)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
