// Signed PDF documents through the PDF writer's own entry points, beside the
// plain writer: ten scanned 1700 x 2200 RGB pages (200 ppi, JPEG quality 75),
// the same pages and coding on both sides, into memory. Ours signs through
// RstWritePDFManager::create and RstWritePDF (the format library, SHA-1 and
// RSA-2048 over the whole file); the peer is the plain manager unsigned.
// Goal: <= 1.15.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "tests/support/page_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

namespace {

constexpr int kWidth = 1700;
constexpr int kHeight = 2200;
constexpr int kPages = 10;

std::time_t fixed_now() {
    return 1773450907;
}

const std::vector<std::vector<uint8_t>>& pages() {
    static const std::vector<std::vector<uint8_t>> p = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kPages; ++i) {
            v.push_back(kv::test::make_letter_page(kWidth, kHeight, 3, i));
        }
        return v;
    }();
    return p;
}

// The document of the ten pages into `storage`; false when any step failed.
bool write_document(OutputStorage* storage, const RstPDFInfo& info) {
    RstWritePDFManager* manager = RstWritePDFManager::create(storage, &info, false);
    if (!manager) {
        return false;
    }
    const RstWritePDFOption option(4, 200, false, 75, 0, 0);
    const RstHeader header(kWidth, kHeight, 8, 3, rst_color_type_rgb());
    bool ok = true;
    for (const std::vector<uint8_t>& page : pages()) {
        RstRoot* reader =
            RstReadRawFromByteArray::create(page.data(), header, kWidth * 3, false, false);
        RstWrite* writer = reader ? RstWritePDF::create(reader, manager, &option) : nullptr;
        if (!writer) {
            ok = false;
            break;
        }
        rst_drive_writer(*writer);
        writer->end();
    }
    return RstWriteMultiPageManager::release(manager) == 1 && ok;
}

void BM_SignedBesidePlain(benchmark::State& state) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::PkiStores stores(pki);
    stores.add_trust();
    stores.add_with_key("leaf_good");
    const std::vector<uint8_t> der = pki.der("leaf_good");
    kv::test::TempDir work("kvbenchsig");
    RstWritePDFFmtManager::set_signing_clock(&fixed_now);
    pages();
    // Processor time of this thread: both sides do all their work here, and
    // the machine's other load then weighs on neither.
    auto ours = [&] {
        ByteArrayInputStorage cert(der.data(), int(der.size()));
        RstWritePDFSigOption sig;
        sig.certificate = &cert;
        sig.work_directory = work.path();
        sig.words[0] = 0;
        const RstPDFInfo info(&sig);
        MemoryOutputStorage out;
        return write_document(&out, info);
    };
    auto plain = [&] {
        const RstPDFInfo info;
        MemoryOutputStorage out;
        return write_document(&out, info);
    };
    kv::bench::run_rounds(state, "ten 1700x2200 RGB pages signed through RstWritePDF",
                          kv::bench::cpu_timed(ours),
                          {{"the plain manager unsigned", kv::bench::cpu_timed(plain)}});
    RstWritePDFFmtManager::set_signing_clock(nullptr);
}

} // namespace

BENCHMARK(BM_SignedBesidePlain)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK_MAIN();
