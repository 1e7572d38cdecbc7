// MMR (T.6) coding and decoding of a 300 dpi letter page (2550 x 3300, 1 bit,
// text-like) beside libtiff's Group 4 codec in the same process: our
// RstEncodeMMR from packed lines against TIFFWriteEncodedStrip, our
// RstDecodeMMR to packed lines against TIFFReadEncodedStrip (a file on the
// temporary folder, best on tmpfs). Each prints its time ratio ours /
// libtiff (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_convert.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "tests/support/text_page.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;
// Rounded up to whole bytes: 2557 / 8 = 319, which is 2552 bits, so each row ends in two padding
// bits. They take part when the Fixture compares whole pages.
constexpr int kRowBytes = (kWidth + 7) / 8;

// A code reader over bytes in memory.
class Code : public RstRead {
public:
    // Keeps a reference, not a copy, so the vector must outlive this reader.
    Code(const std::vector<uint8_t>& code) : code_(code) {}
    void header(RstHeader& h) const override {
        h = RstHeader(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MMR);
    }
    // Hands out the next piece and returns its size, 0 once all is read. 100,000 bytes would come
    // as 65,536, then 34,464, then 0. The buffer at out must have room for line_bytes() bytes.
    int read(uint8_t* out) override {
        size_t n = std::min<size_t>(65536, code_.size() - at_);
        std::memcpy(out, code_.data() + at_, n);
        at_ += n;
        return int(n);
    }
    void reset() override { at_ = 0; }
    // Must not be smaller than the limit in read, since a caller may size its buffer by it, as
    // our_encode does.
    int line_bytes() const override { return 65536; }

private:
    const std::vector<uint8_t>& code_;
    size_t at_ = 0;
};

std::vector<uint8_t> our_encode(const std::vector<uint8_t>& page) {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    RstNodePtr node(RstEncodeMMR::create(
        RstReadRawFromByteArray::create(page.data(), h, kRowBytes, false, false)));
    auto* r = node.as<RstRead>();
    std::vector<uint8_t> out, buf(size_t(r->line_bytes()));
    int n;
    // A call returns the number of code bytes it put into buf, which varies, so only that many are
    // appended; 0 or less ends the loop.
    while ((n = r->read(buf.data())) > 0) {
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::vector<uint8_t> our_decode(const std::vector<uint8_t>& code) {
    RstNodePtr holder(new Code(code));
    RstRoot* src = rst_create_end(holder);
    // The code passes through two stages: RstDecodeMMR turns it into runs, and RstDecodeRLE turns
    // those into packed lines, which the loop below reads one row at a time.
    RstNodePtr node(RstDecodeRLE::create(RstDecodeMMR::create(src)));
    auto* r = node.as<RstRead>();
    std::vector<uint8_t> out(size_t(kRowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        r->read(out.data() + size_t(y) * kRowBytes);
    }
    return out;
}

TIFF* open_g4(const std::string& path, const char* mode) {
    TIFF* t = TIFFOpen(path.c_str(), mode);
    // Tags are set only for a new file; when reading, libtiff takes them from the file itself. A
    // failed open is returned as null, and callers must check for it.
    if (t && mode[0] == 'w') {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Puts the whole page into one strip, so a single call on strip 0 writes or reads all of
        // it.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    }
    return t;
}

// The page, its MMR code from our encoder and a file libtiff wrote of it,
// checked once: both codecs must agree before either is timed.
struct Fixture {
    // Members are initialised in the order they are declared: code and work are made from page, so
    // page must stay first.
    std::vector<uint8_t> page = kv::test::make_bilevel_text_page(kWidth, kHeight);
    std::vector<uint8_t> code = our_encode(page);
    std::string path = kv::bench::tmpfs_dir("kv-g4") + "/g4.tif";
    std::vector<uint8_t> work = page; // libtiff's buffer, which it may change
    std::string error;

    Fixture() {
        TIFF* w = open_g4(path, "w");
        if (!w || TIFFWriteEncodedStrip(w, 0, work.data(), tmsize_t(work.size())) < 0) {
            error = "libtiff could not write";
        }
        if (w) {
            // Closing also writes the file's directory, without which the decoding benchmark could
            // not open the file. It is done even after a failed write, to release the handle.
            TIFFClose(w);
        }
        // Skipped when libtiff has already failed, so the first error is the one reported.
        if (error.empty() && our_decode(code) != page) {
            error = "our MMR did not give the page back";
        }
    }
};

Fixture& fixture() {
    // Built on first use, and both benchmarks then share it, including the work buffer and the
    // file.
    static Fixture f;
    return f;
}

std::string case_name(const char* what) {
    return std::string("MMR ") + what + " 2550x3300 (" + std::to_string(fixture().code.size()) +
           " code bytes)";
}

void BM_MMREncodePage(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed.
        state.SkipWithError(f.error.c_str());
        return;
    }
    kv::bench::run_paired(
        state, case_name("encode"), "libtiff",
        [&] {
            std::vector<uint8_t> code = our_encode(f.page);
            benchmark::DoNotOptimize(code.data());
            return !code.empty();
        },
        [&] {
            // Mode "w" empties and rewrites the Fixture's file on each pass. It holds the same
            // page afterwards, so decoding can still read it.
            TIFF* t = open_g4(f.path, "w");
            if (!t) {
                return false;
            }
            // Since libtiff may have changed the buffer in the previous pass, it is refilled from
            // the page each time; this copy counts towards libtiff's time.
            std::memcpy(f.work.data(), f.page.data(), f.page.size());
            const bool ok =
                TIFFWriteEncodedStrip(t, 0, f.work.data(), tmsize_t(f.work.size())) >= 0;
            // Stays inside the timed function because libtiff finishes the file here.
            TIFFClose(t);
            return ok;
        });
}

void BM_MMRDecodePage(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    kv::bench::run_paired(
        state, case_name("decode"), "libtiff",
        [&] {
            // Includes building the reader chain and allocating the page, as the libtiff side
            // includes opening and closing its file.
            std::vector<uint8_t> page = our_decode(f.code);
            benchmark::DoNotOptimize(page.data());
            return page.size() == f.page.size();
        },
        [&] {
            TIFF* t = open_g4(f.path, "r");
            if (!t) {
                return false;
            }
            // Decodes into the shared work buffer, whose old content no longer matters: the
            // encoding side refills it before each use.
            const bool ok = TIFFReadEncodedStrip(t, 0, f.work.data(), tmsize_t(f.work.size())) >= 0;
            TIFFClose(t);
            return ok;
        });
}

// Each pass handles a whole page, so a small fixed number of iterations is set.
BENCHMARK(BM_MMREncodePage)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_MMRDecodePage)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
