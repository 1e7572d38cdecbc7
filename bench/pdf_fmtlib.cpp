// The PDF format library beside its peers, on ten 2550 x 3300 letter pages
// coded by cjpeg at quality 75:
// - the ten JPEGs into a PDF in memory beside img2pdf.convert in a Python
//   process of its own, timed there (goal <= 1.0);
// - the same file signed beside unsigned (goal <= 1.10);
// - encrypted with AES-128 (revision 4) beside pikepdf saving the plain file
//   with revision 4 AES, timed in Python (goal <= 1.0).
#include <benchmark/benchmark.h>

#include "bench/paired_timing.h"
#include "bench/peer_tool.h"
#include "bench/python_worker.h"
#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "imaging/pdf/signing/pki_certificate.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/test_pki.h"

namespace {

// Times our PDF builder on ten coded letter pages against three rivals: img2pdf, its own unsigned
// output and pikepdf's AES save. Every input hangs off function-local statics, so the JPEGs, the
// folder and the Python process are made on first use and shared by the benchmarks that run later.
// Each benchmark touches those statics before it calls run_paired, which keeps the coding of pages
// and the start of Python out of the measured rounds.
constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
constexpr int kPages = 10;

const std::string& dir() {
    static const std::string d = kv::bench::temp_dir("kvbenchfmtlib");
    return d;
}

// Coded once per process. Each page is also written to the shared folder as p0.jpg to p9.jpg, the
// names the Python script opens, so both sides work on identical bytes.
const std::vector<std::vector<uint8_t>>& jpegs() {
    static const std::vector<std::vector<uint8_t>> j = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kPages; ++i) {
            out.push_back(
                fmtlib_test::cjpeg_pixels(dir(), "letter" + std::to_string(i), kWidth, kHeight, 3,
                                          kv::test::make_letter_page(kWidth, kHeight, 3, i), 75));
            kv::test::write_bytes(dir() + "/p" + std::to_string(i) + ".jpg", out.back());
        }
        return out;
    }();
    return j;
}

std::vector<fmtlib_test::Page> pages() {
    std::vector<fmtlib_test::Page> p;
    for (const auto& j : jpegs()) {
        p.push_back(fmtlib_test::jpeg_page(j, kWidth, kHeight, 3, 300, true));
    }
    return p;
}

bool make(fmtlib_test::FileParams& params, const std::vector<fmtlib_test::Page>& p,
          size_t* bytes = nullptr) {
    fmtlib_test::Result r = fmtlib_test::make_pdf(p, params, dir(), 20);
    if (bytes) {
        *bytes = r.pdf.size();
    }
    // No timed caller reads the finished file, so this keeps the optimiser from treating it as
    // unused.
    benchmark::DoNotOptimize(r.pdf.data());
    return r.code == 0;
}

// The script reads its inputs as it starts, so the JPEGs and plain.pdf must be on disk before the
// worker is constructed. It converts once before printing ready, which leaves import and
// first-call costs outside the rounds.
kv::bench::PythonWorker& python() {
    static kv::bench::PythonWorker worker = [] {
        jpegs();
        fmtlib_test::FileParams plain;
        fmtlib_test::Result r = fmtlib_test::make_pdf(pages(), plain, dir(), 20);
        kv::test::write_bytes(dir() + "/plain.pdf", r.pdf);
        static const char* script = R"(import io, sys
import img2pdf, pikepdf
folder = sys.argv[1]
pages = [open('%s/p%d.jpg' % (folder, i), 'rb').read() for i in range(int(sys.argv[2]))]
plain = open(folder + '/plain.pdf', 'rb').read()
img2pdf.convert(pages)
print('ready', flush=True)
for line in sys.stdin:
    step = line.strip()
    if step == 'img2pdf':
        img2pdf.convert(pages)
    elif step == 'pikepdf':
        with pikepdf.open(io.BytesIO(plain)) as pdf:
            out = io.BytesIO()
            pdf.save(out, encryption=pikepdf.Encryption(user='user', owner='owner', R=4, aes=True))
    else:
        print('unknown', flush=True)
        continue
    print('ok', flush=True)
)";
        // The page count becomes argv[2], so range(10) in the script opens exactly the files
        // jpegs() wrote.
        return kv::bench::PythonWorker(script, {dir(), std::to_string(kPages)});
    }();
    return worker;
}

void BM_TenPagesBesideImg2pdf(benchmark::State& state) {
    if (!python().ready()) {
        state.SkipWithError("python3 with img2pdf and pikepdf is needed");
        return;
    }
    const auto p = pages();
    kv::bench::run_paired(
        state, "ten 2550x3300 q75 JPEG pages into a PDF in memory", "img2pdf.convert",
        [&] {
            // make takes the parameters by non-const reference, so every run starts from a fresh
            // set.
            fmtlib_test::FileParams params;
            return make(params, p);
        },
        [] { return python().call("img2pdf"); });
}

void BM_SignedBesideUnsigned(benchmark::State& state) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::PkiStores stores(pki);
    stores.add_trust();
    stores.add_with_key("leaf_good");
    const std::vector<uint8_t> der = pki.der("leaf_good");
    const pki::Certificate cert(der.data(), uint32_t(der.size()));
    // Issuer and serial are how the signing parameters name the certificate, whose key was added
    // to the stores above.
    const std::string issuer = cert.getIssuer(), serial = cert.getSerial();
    jpegs();
    const auto p = pages();
    kv::bench::run_paired(
        state, "ten pages signed (SHA-1, RSA-2048, chain)", "the same unsigned",
        [&] {
            fmtlib_test::FileParams params;
            params.signature(issuer, serial);
            // A fixed clock gives every signed run the same time.
            params.time.clock = 1773450907;
            return make(params, p);
        },
        [&] {
            fmtlib_test::FileParams params;
            return make(params, p);
        });
}

void BM_AesBesidePikepdf(benchmark::State& state) {
    if (!python().ready()) {
        state.SkipWithError("python3 with img2pdf and pikepdf is needed");
        return;
    }
    const auto p = pages();
    kv::bench::run_paired(
        state, "ten pages encrypted with AES-128 (revision 4)",
        "pikepdf saving the plain file with R=4 AES",
        [&] {
            fmtlib_test::FileParams params;
            // The same two passwords as in the script's pikepdf.Encryption call.
            params.password(3, "user", "owner");
            return make(params, p);
        },
        [] { return python().call("pikepdf"); });
}

} // namespace

// The count is fixed because each call of the function prints a result line. With 21 rounds the
// median is the sorted run at index 21 / 2 = 10, with ten runs on either side; ours goes first in
// 11 rounds and the peer in 10.
BENCHMARK(BM_TenPagesBesideImg2pdf)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_SignedBesideUnsigned)->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_AesBesidePikepdf)->Unit(benchmark::kMillisecond)->Iterations(21);

BENCHMARK_MAIN();
