// The PC-fax book file with a full book (500 entries with every text full,
// 500 groups of 30 members: about 0.5 MB), read and written through
// CGADUtil, each beside the bare file operations on the same bytes (one
// read() of the whole file; the same temporary file, sync and rename), so
// the ratio shows what parsing, building and locking add. Goal: under 5 ms
// for each of Read and Write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "IFDLL/gad_util.h"
#include "IFDLL/tests/book_fixture.h"
#include "platform/paths/replace_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Fixture {
    Fixture() {
        yarnstok_test::FillMyFaxBook(book, 500, 500);
        path = dir.file("book.kvd");
        CGADUtil::Write(path, book);
        bytes = kv::test::read_bytes(path);
    }
    kv::test::TempDir dir{"kvbench"};
    CAbifData book;
    std::string path;
    std::vector<uint8_t> bytes;
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

double BareRead(const std::string& path, std::vector<uint8_t>& into) {
    const auto t0 = Clock::now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t at = 0;
    ssize_t n;
    while ((n = read(fd, into.data() + at, into.size() - at)) > 0)
        at += size_t(n);
    close(fd);
    benchmark::DoNotOptimize(into.data());
    return Seconds(t0);
}

double BareWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
    const auto t0 = Clock::now();
    kv::paths::ReplacementFile f(path);
    f.Write(bytes.data(), bytes.size());
    f.Commit();
    return Seconds(t0);
}

void Report(benchmark::State& state, const char* name, double ours, double bare) {
    const double n = double(state.iterations());
    state.counters["bare_ms"] = 1e3 * bare / n;
    state.counters["ratio"] = ours / bare;
    std::printf("%s: ours %.3f ms, bare file operations %.3f ms, ratio %.2f (goal: ours < 5 ms)\n",
                name, 1e3 * ours / n, 1e3 * bare / n, ours / bare);
}

void BM_ReadFullBook(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<uint8_t> into(f.bytes.size() + 1);
    double ours = 0, bare = 0;
    for (auto _ : state) {
        CAbifData back;
        const auto t0 = Clock::now();
        if (CGADUtil::Read(f.path, back) != ABIF_OK)
            state.SkipWithError("read failed");
        const double o = Seconds(t0);
        state.SetIterationTime(o);
        ours += o;
        bare += BareRead(f.path, into);
    }
    Report(state, "read 500 + 500", ours, bare);
}

void BM_WriteFullBook(benchmark::State& state) {
    Fixture& f = TheFixture();
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (CGADUtil::Write(f.path, f.book) != ABIF_OK)
            state.SkipWithError("write failed");
        const double o = Seconds(t0);
        state.SetIterationTime(o);
        ours += o;
        bare += BareWrite(f.path, f.bytes);
    }
    Report(state, "write 500 + 500", ours, bare);
}

BENCHMARK(BM_ReadFullBook)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_WriteFullBook)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
