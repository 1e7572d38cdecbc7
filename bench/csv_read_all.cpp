// ReadCsvAll over a CSV file of 100,000 lines beside Python's csv module
// reading the same file. Python times its own reads inside one process that
// takes its turns with ours, so both sides count the reading of the file and
// the splitting of its records, not a process start. Ours reads the lines
// as the import wizard does: every record split, its name and number (and
// for the PC-fax book company and note) decoded and checked, the accepted
// lines kept as offsets. What the wizard does next is timed beside it: the
// line-selection dialog opens with its lists filled and sorted by name
// (every line's record built again from the file for its name), beside
// Python's rows sorted by their name without regard to case. Prints the
// ratios ours / Python (time; goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_selection.h"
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

// Python's side: the rows read, and with sorted the data rows ordered by
// their first field without regard to case.
const char kPython[] = R"(import csv
def read():
    with open(args[0], newline='', encoding='utf-8') as f:
        return list(csv.reader(f))
def read_sorted():
    rows = read()[1:]
    rows.sort(key=lambda r: r[0].lower())
    return rows
ops['read'] = read
ops['read_sorted'] = read_sorted
)";

bool ReadLines(yarnstok::CCsvCandidates& lines) {
    const uint32_t r = yarnstok::ReadCsvAll(CsvFile(), 2, lines, {0, 1, 2, 3, -1}, true);
    return r == 0 && lines.Count() == kLines;
}

// Ours beside Python's operation op, on the same file.
void Rounds(benchmark::State& state, const std::string& name, const char* op,
            const std::string& peer, const std::function<bool()>& ours) {
    // The ANSI code page comes from a setting: none here, so UTF-8 as for
    // Python.
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", Dir().path());
    kv::bench::PythonPeer python(kPython, {CsvFile()});
    if (!python.has(op)) {
        state.SkipWithError("python3 is missing");
        return;
    }
    kv::bench::run_rounds(state, name, kv::bench::timed(ours), {{peer, python.side(op)}});
}

void BM_ReadCsvAll(benchmark::State& state) {
    Rounds(state, "ReadCsvAll of 100000 lines", "read", "Python csv", [] {
        yarnstok::CCsvCandidates lines;
        return ReadLines(lines);
    });
}

void BM_ReadCsvAllAndOpenTheLists(benchmark::State& state) {
    Rounds(state, "ReadCsvAll of 100000 lines and the lists filled", "read_sorted",
           "Python csv sorted", [] {
               yarnstok::CCsvCandidates lines;
               if (!ReadLines(lines))
                   return false;
               yarnstok::CImportSelection selection(2, lines, 0x200, 500, {});
               selection.Fill();
               const auto& shown = selection.List(yarnstok::CImportSelection::kAvailable).items;
               benchmark::DoNotOptimize(shown.data());
               return shown.size() == size_t(kLines);
           });
}

BENCHMARK(BM_ReadCsvAll)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_ReadCsvAllAndOpenTheLists)->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

BENCHMARK_MAIN();
