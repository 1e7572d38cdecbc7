// ReadCsvAll over a CSV file of 10,000 lines beside Python's csv module
// reading the same file. Python times its own reads inside one process, so
// both sides count the reading of the file and the splitting of its
// records, not a process start. Prints the ratio ours / Python (time; goal:
// 1.0 or less).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_import.h"
#include "bench/ratio_reporter.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLines = 10000;

const std::string& CsvFile() {
    static kv::test::TempDir dir("kvbench");
    static const std::string path = [] {
        std::string text = "Name,Fax,Company,Note\r\n";
        for (int i = 0; i < kLines; ++i)
            text += "Person " + std::to_string(i) + ",03-" + std::to_string(100000 + i) +
                    ",\"Firm, " + std::to_string(i % 97) + "\",\"said \"\"hi\"\"\"\r\n";
        const std::string p = dir.file("book.csv");
        kv::test::write_text(p, text);
        return p;
    }();
    return path;
}

void BM_ReadCsvAll(benchmark::State& state) {
    for (auto _ : state) {
        yarnstok::CAbifData book;
        const uint32_t r = yarnstok::ReadCsvAll(CsvFile(), 2, book, {0, 1, 2, 3, -1}, true);
        if (r != 0 || book.MyFax().GetCount() != kLines)
            state.SkipWithError("ReadCsvAll failed");
        benchmark::DoNotOptimize(book.MyFax().GetData());
    }
}

void BM_PythonCsv(benchmark::State& state) {
    const char* script = R"(
import csv, sys, time
path, n = sys.argv[1], int(sys.argv[2])
best = []
for _ in range(n):
    t = time.perf_counter()
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f))
    best.append(time.perf_counter() - t)
print(sum(best) / len(best))
)";
    for (auto _ : state) {
        const auto r = kv::test::run_tool({"/usr/bin/python3", "-c", script, CsvFile(), "20"});
        if (!r.ok()) {
            state.SkipWithError("python3 csv failed");
            break;
        }
        state.SetIterationTime(std::stod(r.out));
    }
}

BENCHMARK(BM_ReadCsvAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.find("BM_ReadCsvAll"), theirs = reporter.find("BM_PythonCsv");
    if (ours > 0 && theirs > 0)
        std::printf("ReadCsvAll / Python csv: %.2f (goal: 1.0 or less)\n", ours / theirs);
    benchmark::Shutdown();
    return 0;
}
