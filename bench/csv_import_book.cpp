// A CSV file of 100 MB into the PC-fax book, the way the import wizard
// takes it without its windows: the first line for the column list, every
// line read as a candidate, the line-selection lists filled and sorted by
// name, the first 500 lines shown chosen (the book's limit), OK, and the
// chosen records handed to the caller's container. One round; the time
// comes from bench/paired_timing.h. Peak memory is the process's, so run it
// under /usr/bin/time -v (scripts or by hand):
//   /usr/bin/time -v build/bench/bench/bench_csv_import_book
// KV_CSV_BOOK_MB sets the file's size in MB (default 100).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_selection.h"
#include "paired_timing.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kBookLimit = 500; // PC-fax entries of the editor's book

kv::test::TempDir& Dir() {
    static kv::test::TempDir dir("kvbench");
    return dir;
}

// Lines of names, numbers, quoted companies with commas, notes with quotes
// and line breaks, and names in other scripts, written in blocks.
const std::string& BigCsv(size_t& lines) {
    static size_t count = 0;
    static const std::string path = [] {
        const char* mb = std::getenv("KV_CSV_BOOK_MB");
        const size_t bytes = size_t(mb ? std::atol(mb) : 100) * 1000 * 1000;
        const std::string p = Dir().file("big.csv");
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr)
            return std::string();
        std::string block = "Name,Phone,Company,Note\r\n";
        size_t written = 0;
        for (size_t i = 0; written + block.size() < bytes; ++i) {
            const std::string n = std::to_string(i);
            if (i % 10 == 3)
                block += "\"M\xC3\xBCller, " + n + "\",06-" + n + ",\xE6\x97\xA5\xE6\x9C\xAC,\r\n";
            else if (i % 10 == 7)
                block += "Person " + n + ",03-" + n + ",\"Firm, " + std::to_string(i % 97) +
                         "\",\"first line\r\nsecond \"\"quoted\"\" line\"\r\n";
            else
                block += "Person " + n + ",03-" + n + ",Firm " + std::to_string(i % 89) + ",note " +
                         n + "\r\n";
            ++count;
            if (block.size() > (1 << 20)) {
                std::fwrite(block.data(), 1, block.size(), f);
                written += block.size();
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        return p;
    }();
    lines = count;
    return path;
}

bool ImportIntoBook(const std::string& path, size_t lines) {
    std::vector<std::u16string> first;
    if (yarnstok::ReadCsvFirstLine(path, first) != 0 || first.size() != 4)
        return false;
    yarnstok::CCsvCandidates candidates;
    if (yarnstok::ReadCsvAll(path, 2, candidates, {0, 1, 2, 3, -1}, true) != 0 ||
        size_t(candidates.Count()) != lines)
        return false;
    yarnstok::CAbifData result;
    result.MyFax().SetLimit(kBookLimit);
    yarnstok::CImportSelection selection(2, candidates, 0x200, kBookLimit, {}, &result);
    selection.warn = [](int32_t) {};
    selection.Fill();
    auto& available = selection.List(yarnstok::CImportSelection::kAvailable);
    available.SelectAll(false);
    for (int32_t i = 0; i < kBookLimit && size_t(i) < available.selected.size(); ++i)
        available.selected[size_t(i)] = true;
    if (!selection.Add() || !selection.Ok() || selection.chosen_count() != kBookLimit)
        return false;
    yarnstok::CAbifData book; // the caller's container
    book.MyFax().SetLimit(kBookLimit);
    book.RemoveAll();
    book.AppendAll(selection.result());
    return book.MyFax().GetCount() == kBookLimit;
}

void BM_CsvImportBook(benchmark::State& state) {
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", Dir().path());
    size_t lines = 0;
    const std::string& path = BigCsv(lines);
    if (path.empty()) {
        state.SkipWithError("cannot write the CSV file");
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        state.SkipWithError("cannot measure the CSV file");
        return;
    }
    // The size read, whatever was asked for.
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MB", double(st.st_size) / 1e6);
    kv::bench::run_rounds(state,
                          std::string(size) + " CSV (" + std::to_string(lines) +
                              " lines) into the PC-fax book",
                          kv::bench::timed([&] { return ImportIntoBook(path, lines); }), {});
}

BENCHMARK(BM_CsvImportBook)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
