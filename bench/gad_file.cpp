// The PC-fax book file with a full book (500 entries with every text full,
// 500 groups of 30 members: about 0.5 MB), read and written through
// CGADUtil, each beside the bare file operations on the same bytes (one
// read() of the whole file; the same temporary file, sync and rename), so
// the ratio shows what parsing, building and locking add. Goal: under 5 ms
// for each of Read and Write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "IFDLL/gad_util.h"
#include "IFDLL/tests/book_fixture.h"
#include "paired_timing.h"
#include "platform/paths/replace_file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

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

bool BareRead(const std::string& path, std::vector<uint8_t>& into) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t at = 0;
    ssize_t n;
    while ((n = read(fd, into.data() + at, into.size() - at)) > 0)
        at += size_t(n);
    close(fd);
    benchmark::DoNotOptimize(into.data());
    return n == 0;
}

// Write and Commit throw on failure.
bool BareWrite(const std::string& path, const std::vector<uint8_t>& bytes) {
    kv::paths::ReplacementFile f(path);
    f.Write(bytes.data(), bytes.size());
    f.Commit();
    return true;
}

void BM_ReadFullBook(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<uint8_t> into(f.bytes.size() + 1);
    kv::bench::run_paired(
        state, "read 500 + 500", "bare file operations",
        [&] {
            CAbifData back;
            return CGADUtil::Read(f.path, back) == ABIF_OK;
        },
        [&] { return BareRead(f.path, into); });
}

void BM_WriteFullBook(benchmark::State& state) {
    Fixture& f = TheFixture();
    kv::bench::run_paired(
        state, "write 500 + 500", "bare file operations",
        [&] { return CGADUtil::Write(f.path, f.book) == ABIF_OK; },
        [&] { return BareWrite(f.path, f.bytes); });
}

BENCHMARK(BM_ReadFullBook)->Unit(benchmark::kMillisecond)->Iterations(201);
BENCHMARK(BM_WriteFullBook)->Unit(benchmark::kMillisecond)->Iterations(101);

} // namespace

BENCHMARK_MAIN();
