// ReadCsvAll over a CSV file of 10,000 lines beside Python's csv module
// reading the same file. Python times its own reads inside one process that
// takes its turns with ours, so both sides count the reading of the file and
// the splitting of its records, not a process start. Prints the ratio ours /
// Python (time; goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_import.h"
#include "paired_timing.h"
#include "python_peer.h"
#include "tests/support/files.h"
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
        state, "ReadCsvAll of 10000 lines", kv::bench::timed([] {
            yarnstok::CAbifData book;
            const uint32_t r = yarnstok::ReadCsvAll(CsvFile(), 2, book, {0, 1, 2, 3, -1}, true);
            benchmark::DoNotOptimize(book.MyFax().GetData());
            return r == 0 && book.MyFax().GetCount() == kLines;
        }),
        {{"Python csv", python.side("read")}});
}

BENCHMARK(BM_ReadCsvAll)->Unit(benchmark::kMillisecond)->Iterations(21);

} // namespace

BENCHMARK_MAIN();
