// ReadCsvAll over a CSV file of 100,000 lines beside Python's csv module
// reading the same file. Python times its own reads inside one process that
// takes its turns with ours, so both sides count the reading of the file and
// the splitting of its records, not a process start. Ours reads the lines
// as the import wizard does: every record split, its name and number (and
// for the PC-fax book company and note) decoded and checked, the accepted
// lines kept. Prints the ratio ours / Python (time; goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_import.h"
#include "paired_timing.h"
#include "python_peer.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLines = 100000;

kv::test::TempDir& Dir() {
    static kv::test::TempDir dir("kvbench");
    return dir;
}

const std::string& CsvFile() {
    static const std::string path = [] {
        std::string text = "Name,Fax,Company,Note\r\n";
        for (int i = 0; i < kLines; ++i)
            text += "Person " + std::to_string(i) + ",03-" + std::to_string(100000 + i) +
                    ",\"Firm, " + std::to_string(i % 97) + "\",\"said \"\"hi\"\"\"\r\n";
        const std::string p = Dir().file("book.csv");
        kv::test::write_text(p, text);
        return p;
    }();
    return path;
}

void BM_ReadCsvAll(benchmark::State& state) {
    // The ANSI code page comes from a setting: none here, so UTF-8 as for
    // Python.
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", Dir().path());
    kv::bench::PythonPeer python(R"(import csv
def read():
    with open(args[0], newline='', encoding='utf-8') as f:
        return list(csv.reader(f))
ops['read'] = read
)",
                                 {CsvFile()});
    if (!python.has("read")) {
        state.SkipWithError("python3 is missing");
        return;
    }
    kv::bench::run_rounds(
        state, "ReadCsvAll of 100000 lines", kv::bench::timed([] {
            yarnstok::CCsvCandidates lines;
            const uint32_t r = yarnstok::ReadCsvAll(CsvFile(), 2, lines, {0, 1, 2, 3, -1}, true);
            benchmark::DoNotOptimize(lines.Count());
            return r == 0 && lines.Count() == kLines;
        }),
        {{"Python csv", python.side("read")}});
}

BENCHMARK(BM_ReadCsvAll)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
